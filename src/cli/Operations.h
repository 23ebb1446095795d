#pragma once
// The steps of kvor-cli's commands that the Python module runs too: each on an open Sensor,
// returning kExitOk or the exit code with the sensor's Error() saying why.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calib/CalibrationFile.h"
#include "cli/Sensor.h"
#include "core/CalibrationHeader.h"
#include "core/Ini.h"
#include "core/RunControl.h"
#include "core/Settings.h"
#include "measure/FrameView.h"

namespace kvor::cli {

const char* MemoryName(measure::MemoryTarget m);

// The sensor a settings file of the window connects to; none when it names no usable one.
std::optional<Target> TargetOfSettings(const core::SettingsFile& settings);

// The hardware type's description lines joined with " / " (empty for a type not in the table).
std::string HardwareDescription(const core::System& sys);

// The identification of an open sensor as JSON fields, each its name and its value as JSON
// text: family, firmware text and version, hardware type, board, description, serial number,
// pixels and the calibration header.
std::vector<std::pair<std::string, std::string>> IdentityFields(const core::System& sys);

// params get: the set read from `from`, every field brought into its range as the window shows
// and saves it.
int ReadCorrectedParameterSet(Sensor& sensor, measure::MemoryTarget from);

// Reads the parameter set as the window does on identification: every field brought into its
// range, the video threshold line drawn from it (what measurement rows and the video read
// their frames against).
int ReadParameterSetForFrames(Sensor& sensor);

// A field the sensor did not keep after a params set --verify.
struct ParameterDifference {
    std::string key;
    int sent;
    int read;
};

// The window's corrections of a set before it is sent, and the two rules its controls keep
// (an average that is a power of two, an evaluation window that begins before it ends).
void CorrectForSending(params::ParameterSet& set, int pixelCount);

// params set after its file check: the sensor's set from `to` with the keys of ini (checked
// by GetParameterItems) over it, corrected as by CorrectForSending, sent to `to`; with verify
// read back and compared (every field that differs listed, kExitMismatch).
int SendParameterItems(Sensor& sensor, const core::IniFile& ini, measure::MemoryTarget to,
                       bool verify, std::vector<ParameterDifference>& differences);

// teach: without a value the sensor teaches its measured position; with one the value goes
// into RAM with the rest of the set as it is. The teach value is then in sys.params.
int TeachSensor(Sensor& sensor, std::optional<int> value);

// hwinfo: the hardware data (parameter set from RAM, access word from the service file) into
// the hardware info file at path.
int WriteHardwareInfo(Sensor& sensor, const std::string& path);

// One measurement frame read as the window reads it with the millimetre switch off and on; the
// input lamps keep what earlier frames of the same reader set.
struct MeasureRow {
    measure::FrameView px;
    measure::FrameView mm;
    measure::InputLamps lamps;
};

class FrameReader {
  public:
    explicit FrameReader(const core::System& sys);
    MeasureRow Read(const measure::MeasurementFrame& frame);

  private:
    measure::FrameContext inPixels_, inMm_;
    measure::InputLamps lamps_{false, false, "IN1"};
};

// calib write: the file read and checked whole, before anything reaches the sensor.
struct CalibrationWrite {
    bool header = false;  // the parts to write
    bool table = false;
    services::CalibrationHeader fileHeader;
    calib::LookupTable fileTable{};
    calib::CalibrationFileParts parts;
    std::string What() const;  // "the calibration header (...) and the lookup table"
};

// Neither header nor table asked for: every part the file has. kExitOk, or kExitFile with error.
int PrepareCalibrationWrite(const std::string& file, bool header, bool table, CalibrationWrite& w,
                            std::string& error);
// A remark before writing, or "": a table alone whose size the sensor's header does not keep.
std::string CalibrationNote(const core::System& sys, const CalibrationWrite& w);
// The page's flash sequences, header first, and the header read back. stopped() is asked
// between header and table. On success done says what was written; readBack is the header
// read back ("" when it could not be read).
int WriteCalibration(Sensor& sensor, const CalibrationWrite& w,
                     const std::function<bool()>& stopped, std::string& done,
                     std::string& readBack);
std::string HeaderSummary(const services::CalibrationHeader& h);

}  // namespace kvor::cli

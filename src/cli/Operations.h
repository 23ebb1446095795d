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
#include "params/ParameterFile.h"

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

// The parameter file's key nearest to key (case aside) and how many one-character edits lie
// between them (0: key names that field).
struct NearestKey {
    std::string_view key;
    std::size_t distance;
};
NearestKey NearestParameterKey(std::string_view key);

// Why a parameter file that params set read (checked: LoadParameterFile's result) cannot be
// sent, "" when it can: a misspelt key first ("unknown key 'X' (did you mean 'Y'?)"), since a
// file of nothing else has no parameter either, then the reader's own message.
std::string ParameterFileProblem(const params::ParameterFileResult& checked,
                                 const core::IniFile& ini);

// A value of the file that was corrected before it was sent: the value given and the one sent
// instead.
struct ParameterCorrection {
    std::string key;
    int given;
    int sent;
};

// What SendParameterItems did, as far as it came.
struct ParameterSend {
    bool read = false;  // the sensor's set was read from the target memory
    std::vector<ParameterCorrection> corrections;
    bool sent = false;
    std::vector<ParameterDifference> differences;  // with verify: fields not kept
};

// params set after its file check: the sensor's set from `to` with the keys of ini (checked
// by GetParameterItems) over it, the values of ini corrected as the window corrects a set it
// shows and the others exactly as read, sent to `to`; with verify read back and compared
// (every field that differs listed, kExitMismatch). strict refuses a set whose file values
// need a correction (kExitFile, nothing sent).
int SendParameterItems(Sensor& sensor, const core::IniFile& ini, measure::MemoryTarget to,
                       bool verify, bool strict, ParameterSend& result);

// teach: without a value the sensor teaches its measured position; with one the value goes
// into RAM with the rest of the set as it is. The teach value is then in sys.params.
int TeachSensor(Sensor& sensor, std::optional<int> value);

// hwinfo: the hardware data (parameter set from RAM, access word from the service file) into
// the hardware info file at path (a device or FIFO named there is written in place). stopped()
// is asked before the file is written.
int WriteHardwareInfo(Sensor& sensor, const std::string& path,
                      const std::function<bool()>& stopped = {});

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
// What WriteCalibration did, as far as it came.
struct CalibrationWritten {
    services::CalibrationHeader header;  // the header as written (with w.header)
    std::size_t entries = 0;             // the table's entries (with w.table)
    bool readBack = false;               // the sensor's header was read back into sys.calib
    std::string done;                    // on success: "calibration header and ... written"
};
// The page's flash sequences, header first, and the header read back. stopped() is asked
// between header and table.
int WriteCalibration(Sensor& sensor, const CalibrationWrite& w,
                     const std::function<bool()>& stopped, CalibrationWritten& out);
// "HW-TYPE ..., SER-NO ..., ..." on one line, and the same as a JSON object.
std::string HeaderSummary(const services::CalibrationHeader& h);
std::string HeaderJson(const services::CalibrationHeader& h);

}  // namespace kvor::cli

/*
 * Carries out the sensor steps behind the commands: reading, correcting, sending and verifying the
 * parameter set, teaching, saving hardware info, and writing the calibration. The steps that talk
 * to the sensor work on the session's one core::System, so each read replaces what an earlier step
 * left there, and a value still needed is copied out first. They return kExitOk or pass the
 * sensor's Fail or FailExchange code on. The rest is pure text and lookup work: naming the target,
 * describing the hardware, finding the nearest key, checking files and formatting headers. A
 * calibration write goes through PrepareCalibrationWrite first, then WriteCalibration.
 */
#include "cli/Operations.h"

#include <algorithm>
#include <cstdio>

#include "calib/CalibrationControls.h"
#include "calib/HardwareInfoControls.h"
#include "calib/HardwareInfoFile.h"
#include "connection/Connect.h"
#include "params/ParameterControls.h"
#include "params/ParameterFile.h"
#include "params/ParameterRules.h"
#include "params/Teach.h"
#include "params/Transfer.h"
#include "services/HardwareTypes.h"
#include "services/Xflash.h"

namespace kvor::cli {

using measure::MemoryTarget;

const char* MemoryName(MemoryTarget m) { return m == MemoryTarget::Eeprom ? "EEPROM" : "RAM"; }

// Rebuilds target text from the settings and lets the target parsers judge it. Their error text
// stays in the local string, so a caller learns only that there is no usable target, not why.
std::optional<Target> TargetOfSettings(const core::SettingsFile& s) {
    std::string error;
    std::optional<Target> t;
    if (s.commType == core::kCommTcp) {
        // Without an address the text would be just ":" and the port, so this case ends before the
        // parser.
        if (s.ipAddress.empty()) return std::nullopt;
        t = ParseTcpTarget(s.ipAddress + ":" + s.portNumberText, error);
    } else {
        // A named device wins over the port number; with an empty name, comPort 3 becomes "COM3".
        t = ParseSerialTarget(
            s.serialDevice.empty() ? "COM" + std::to_string(s.comPort) : s.serialDevice, error);
        // The settings keep the speed as an index beside the device name, so it is put in after
        // parsing, and only when there is a target to hold it.
        if (t) t->baud = core::BaudRateOf(s.baudIndex);
    }
    return t;
}

namespace {

// Cuts spaces and dashes from both ends, and newlines from the back only: " - abc -\n" becomes
// "abc", and a line of dashes becomes empty. Dashes inside the text stay.
std::string Trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '-' || s.back() == '\n'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '-')) s.remove_prefix(1);
    return std::string(s);
}

}  // namespace

std::string HardwareDescription(const core::System& sys) {
    const auto& hw = sys.hw;
    std::string description;
    if (const auto* t = services::FindHardwareType(hw.boardCode, hw.typeCode, hw.firmwareVersion)) {
        for (std::string_view line : t->lines) {
            const std::string l = Trimmed(line);
            // A line of padding alone would otherwise leave two separators in a row.
            if (l.empty()) continue;
            if (!description.empty()) description += " / ";
            description += l;
        }
    }
    return description;
}

int ReadCorrectedParameterSet(Sensor& sensor, MemoryTarget from) {
    auto& s = sensor.Session();
    if (!params::ReadParameterSet(s, from))
        return sensor.FailExchange(std::string("reading the parameter set from ") +
                                   MemoryName(from));
    // Works on the session's copy only; the sensor's memory keeps the values as they were read.
    params::CorrectParameterSet(s.sys.params, params::PixelCount(s.sys));
    return kExitOk;
}

int ReadParameterSetForFrames(Sensor& sensor) {
    auto& s = sensor.Session();
    if (!params::ReadParameterSet(s, MemoryTarget::Ram))
        return sensor.FailExchange("reading the parameter set");
    params::CorrectParameterSet(s.sys.params, params::PixelCount(s.sys));
    // Has to follow the correction, so that the line is drawn from a threshold already in its
    // range.
    params::SetThresholdLine(s.sys, s.sys.params[params::kVideoThreshold]);
    return kExitOk;
}

namespace {

// How far apart two keys are: edits of one character (case aside).
std::size_t Distance(std::string_view a, std::string_view b) {
    // Folds ASCII letters only, so the result does not depend on the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // One row of the edit distance table is enough: after pass i, row[j] is the distance between
    // the first i characters of a and the first j of b.
    std::vector<std::size_t> row(b.size() + 1);
    // Against an empty a, reaching j characters of b takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value at j - 1, which the pass has already overwritten by the
        // time it is needed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            // The cheapest of dropping a character of a, inserting one of b, or pairing the two,
            // which is free when they match. For "ab" against "b" the row goes from {0, 1} to {1,
            // 1} to {2, 1}, so the distance is 1. Two swapped neighbours count as two edits.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                               diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

// Starts at npos, so the first field is taken whatever its distance; the strict comparison then
// keeps the earlier field on a tie. The key returned views the field table's text, not the
// argument.
NearestKey NearestParameterKey(std::string_view key) {
    NearestKey nearest{{}, std::string::npos};
    for (const auto& f : params::kFields) {
        const std::size_t d = Distance(key, f.key);
        if (d < nearest.distance) nearest = {f.key, d};
    }
    return nearest;
}

std::string ParameterFileProblem(const params::ParameterFileResult& checked,
                                 const core::IniFile& ini) {
    // Only with these outcomes are the file's tags looked through; for another error the reader's
    // own message is the answer.
    const bool parsed = checked.Ok() || checked.error == params::ParameterFileError::BadValue ||
                        checked.error == params::ParameterFileError::NotParameterFile;
    if (parsed) {
        for (const std::string& tag : ini.Tags(params::kParameterSection)) {
            const NearestKey nearest = NearestParameterKey(tag);
            // Distance 0 means the tag names a field, perhaps in other case. The first tag that
            // does not ends the search, so one unknown key is reported at a time.
            if (nearest.distance == 0) continue;
            return "unknown key '" + Printable(tag) + "' (did you mean '" +
                   std::string(nearest.key) + "'?); nothing was sent";
        }
    }
    return checked.Ok() ? std::string() : params::ParameterFileMessage(checked);
}

// Reads the set, lays the file's values over it, corrects those, sends the whole set and, on
// request, compares it with what the sensor then holds. The result is filled in as each stage
// succeeds, so after a failure the caller can still tell whether anything was read, corrected or
// sent.
int SendParameterItems(Sensor& sensor, const core::IniFile& ini, MemoryTarget to, bool verify,
                       bool strict, ParameterSend& result) {
    auto& s = sensor.Session();
    // Keys the file leaves out keep the sensor's values.
    if (!params::ReadParameterSet(s, to))
        return sensor.FailExchange(std::string("reading the parameter set from ") + MemoryName(to));
    result.read = true;
    params::ParameterSet given = s.sys.params;
    // The items the check took; they fit any set, so this cannot fail now.
    params::GetParameterItems(ini, given);
    // A value the file names is corrected as the window corrects a set it shows (one loaded
    // from a file too): each field into its range on its own. Its drop-downs show a value they
    // have no item for and send it back, so an odd average or a begin behind the end stay.
    // The fields the file leaves out are the sensor's and go back exactly as read.
    params::ParameterSet corrected = given;
    // The correction runs over a full copy, sensor fields included; the loop below picks from it
    // just the fields the file names.
    params::CorrectParameterSet(corrected, params::PixelCount(s.sys));
    params::ParameterSet wanted = given;
    for (std::size_t i = 0; i < params::kParameterCount; ++i) {
        const std::string key(params::kFields[i].key);
        long inFile = 0;
        // Asked only whether the key is there; the number itself already sits in given, so inFile
        // is not used.
        if (ini.GetInt(params::kParameterSection, key, inFile) == core::kIniMissing) continue;
        wanted.v[i] = corrected.v[i];
        // If a field's range ended at 100, a file value of 150 would go out as 100 and be listed
        // as {key, 150, 100}.
        if (given.v[i] != wanted.v[i]) result.corrections.push_back({key, given.v[i], wanted.v[i]});
    }
    // Comes before the session's set is replaced, so a refusal leaves there what the sensor sent.
    if (const std::size_t n = result.corrections.size(); strict && n > 0)
        return sensor.Fail(kExitFile, std::to_string(n) +
                                          (n == 1 ? " value needs" : " values need") +
                                          " a correction (--strict); nothing was sent");
    s.sys.params = wanted;
    if (!params::SendParameterSet(s, to))
        return sensor.FailExchange(std::string("sending the parameter set to ") + MemoryName(to));
    result.sent = true;
    if (!verify) return kExitOk;
    // Overwrites the session's set with the sensor's answer, which is why the comparison needs the
    // separate copy in wanted.
    if (!params::ReadParameterSet(s, to))
        return sensor.FailExchange("reading the parameter set back");
    for (std::size_t i = 0; i < params::kParameterCount; ++i) {
        // Fields the file left out are compared too, since the whole set was sent.
        if (s.sys.params.v[i] == wanted.v[i]) continue;
        result.differences.push_back(
            {std::string(params::kFields[i].key), wanted.v[i], s.sys.params.v[i]});
    }
    if (result.differences.empty()) return kExitOk;
    const std::size_t count = result.differences.size();
    return sensor.Fail(kExitMismatch, std::to_string(count) +
                                          (count == 1 ? " field differs" : " fields differ") +
                                          " after sending to " + MemoryName(to));
}

// The two ways differ in who picks the value: a given one is patched into the set, otherwise the
// sensor is told to teach. The set is read first for a given value because it goes back as a
// whole, and old session values would replace the sensor's other fields.
int TeachSensor(Sensor& sensor, std::optional<int> value) {
    auto& s = sensor.Session();
    if (value) {
        // A given value goes into the sensor's RAM with the rest of its set as it is.
        if (!params::ReadParameterSet(s, MemoryTarget::Ram))
            return sensor.FailExchange("reading the parameter set");
        // The cast keeps the low 16 bits, so 65537 would go out as 1; the value is expected to lie
        // within 0 to 65535.
        s.sys.params[params::kTeachValue] = static_cast<std::uint16_t>(*value);
        if (!params::SendParameterSet(s, MemoryTarget::Ram))
            return sensor.FailExchange("sending the teach value");
    } else if (params::Teach(s) != 0) {
        return sensor.FailExchange("teach");
    }
    return kExitOk;
}

// Finishes every exchange with the sensor before touching the path, so a failed read or a stop
// request leaves an existing file as it was.
int WriteHardwareInfo(Sensor& sensor, const std::string& path,
                      const std::function<bool()>& stopped) {
    auto& s = sensor.Session();
    // The access word comes from the service file beside the settings file, as in the window.
    // The window has the parameter set from its identification; here it is read the same way.
    if (!params::ReadParameterSet(s, MemoryTarget::Ram))
        return sensor.FailExchange("reading the parameter set");
    // The file holds the set as the window shows it: every field in its range.
    params::CorrectParameterSet(s.sys.params, params::PixelCount(s.sys));
    std::uint8_t data[calib::kHardwareDataSize] = {};
    if (!calib::ReadHardwareData(s, data)) return sensor.FailExchange("reading the hardware data");
    // An empty function is allowed and means the step cannot be stopped.
    if (stopped && stopped())
        return sensor.Fail(InterruptedExit(), "interrupted before " + Printable(path));
    std::string why;
    if (!calib::WriteHardwareInfoToFile(s.sys, data, path, &why,
                                        core::FileTarget::kAlsoDeviceOrFifo))
        return sensor.Fail(kExitFile,
                           "cannot write the hardware info file " + Printable(path) + ": " + why);
    return kExitOk;
}

// The values are finished JSON: texts are quoted by JsonString, numbers stay bare and the
// calibration is a nested object. A caller must not quote them again.
std::vector<std::pair<std::string, std::string>> IdentityFields(const core::System& sys) {
    const auto& hw = sys.hw;
    const auto& cal = sys.calib;
    std::string version(sys.ids.versionText.View());
    while (!version.empty() && version.back() == '\n') version.pop_back();
    auto n = [](long long v) { return std::to_string(v); };
    return {
        {"family", JsonString(connection::kServedFamily)},
        {"firmware_text", JsonString(sys.fw.firmwareText.View())},
        {"version_text", JsonString(version)},
        {"firmware_version", n(hw.firmwareVersion)},
        {"hardware_type", n(hw.typeCode)},
        {"board_code", n(hw.boardCode)},
        {"description", JsonString(HardwareDescription(sys))},
        {"serial_number", n(hw.SerialNumber())},
        {"pixels", n(hw.pixelCount)},
        {"calibration",
         "{\"hw_type\": " + n(cal.hwType) + ", \"serial_number\": " + n(cal.serialNo) +
             ", \"xf_divisor\": " + n(cal.xfDivisor) + ", \"xf_size\": " + n(cal.xfSize) +
             ", \"um_slope\": " + n(cal.umSlope) + ", \"um_offset\": " + n(cal.umOffset) +
             ", \"um_range\": " + n(cal.umRange) + "}"},
    };
}

// The second context is copied from the first, which relies on inPixels_ being declared before
// inMm_. They differ in the millimetre switch alone.
FrameReader::FrameReader(const core::System& sys)
    : inPixels_(measure::FrameContextOf(sys)), inMm_(inPixels_) {
    // The frame is read as the window reads it with the millimetre switch off and on.
    inPixels_.millimetreMode = false;
    inMm_.millimetreMode = true;
}

// Computes the same frame twice, once per unit. Frames must come in the order they were measured,
// because the lamp state carries over from call to call.
MeasureRow FrameReader::Read(const measure::MeasurementFrame& frame) {
    MeasureRow row{
        measure::ComputeFrameView(frame, inPixels_), measure::ComputeFrameView(frame, inMm_), {}};
    // The lamps keep what earlier frames set, as the window's do.
    lamps_.Follow(row.px.lamps);
    // The row gets a copy, so later frames do not change the lamps of rows already handed out.
    row.lamps = lamps_;
    return row;
}

std::string HeaderSummary(const services::CalibrationHeader& h) {
    char slope[32];
    // Six significant digits fit the 32-byte buffer even with a sign and an exponent.
    std::snprintf(slope, sizeof slope, "%.6g", h.SlopeUmPerPixel());
    return "HW-TYPE " + std::to_string(h.hwType) + ", SER-NO " + std::to_string(h.serialNo) +
           ", UM-OFFSET " + std::to_string(h.umOffset) + ", UM-SLOPE " + std::to_string(h.umSlope) +
           " (" + slope + " um/pixel), UM-RANGE " + std::to_string(h.umRange) + ", XF-DIVISOR " +
           std::to_string(h.xfDivisor) + ", XF-SIZE " + std::to_string(h.xfSize);
}

std::string HeaderJson(const services::CalibrationHeader& h) {
    return "{\"hw_type\": " + std::to_string(h.hwType) +
           ", \"serial_number\": " + std::to_string(h.serialNo) +
           ", \"um_offset\": " + std::to_string(h.umOffset) +
           ", \"um_slope\": " + std::to_string(h.umSlope) +
           ", \"um_range\": " + std::to_string(h.umRange) +
           ", \"xf_divisor\": " + std::to_string(h.xfDivisor) +
           ", \"xf_size\": " + std::to_string(h.xfSize) + "}";
}

// Goes by the parts chosen for writing, not those the file has, so it is meaningful once
// PrepareCalibrationWrite has succeeded. With neither chosen it is empty.
std::string CalibrationWrite::What() const {
    std::string what;
    if (header) what = "the calibration header (" + HeaderSummary(fileHeader) + ")";
    if (table) {
        if (header) what += " and ";
        what += "the lookup table";
    }
    return what;
}

int PrepareCalibrationWrite(const std::string& file, bool header, bool table, CalibrationWrite& w,
                            std::string& error) {
    std::string reason;
    if (!calib::LoadCalibrationParts(file, w.fileHeader, w.fileTable, w.parts, &reason)) {
        error = Printable(file) + ": not a valid calibration file: " + reason;
        return kExitFile;
    }
    // With no choice made, a file holding just a table gives header false and table true, and the
    // two checks below then pass.
    if (!header && !table) {
        header = w.parts.header;
        table = w.parts.table;
    }
    if (header && !w.parts.header) {
        error = Printable(file) + ": no [HEADER] part, so no calibration header to write";
        return kExitFile;
    }
    if (table && !w.parts.table) {
        error = Printable(file) + ": no [XFLASH] part, so no lookup table to write";
        return kExitFile;
    }
    // The choice is stored only after both checks, so a failed call does not mark a part for
    // writing.
    w.header = header;
    w.table = table;
    return kExitOk;
}

std::string CalibrationNote(const core::System& sys, const CalibrationWrite& w) {
    // The table's size is the XF-SIZE of the header it is written with: the file's.
    const std::uint16_t xfSize = w.parts.header ? w.fileHeader.xfSize : sys.calib.xfSize;
    const std::size_t entries = services::TableEntries(xfSize);
    // Entry counts are compared rather than raw sizes. When the file has no header part, both
    // sides come from the sensor's XF-SIZE and there is nothing to remark.
    if (!w.table || w.header || entries == services::TableEntries(sys.calib.xfSize)) return {};
    return std::to_string(entries) +
           " table entries are written, but the sensor's calibration header keeps XF-SIZE " +
           std::to_string(sys.calib.xfSize);
}

int WriteCalibration(Sensor& sensor, const CalibrationWrite& w,
                     const std::function<bool()>& stopped, CalibrationWritten& out) {
    auto& s = sensor.Session();
    auto& sys = s.sys;
    // Kept because sys.calib is about to be replaced and the reserved field is still needed from
    // it.
    const services::CalibrationHeader sensorHeader = sys.calib;
    // The records as loading the file in the window leaves them; the reserved field, which the
    // file does not carry, keeps the sensor's value.
    if (w.parts.header) {
        services::CalibrationHeader fileHeader = w.fileHeader;
        fileHeader.reserved = sensorHeader.reserved;
        sys.calib = fileHeader;
        sys.slopeUmPerPixel = fileHeader.SlopeUmPerPixel();
    }
    // Both parts of the file are loaded whichever is to be written, so the entry count below
    // follows the file's header even for a table alone.
    if (w.parts.table) {
        sys.lookupTable = w.fileTable;
        sys.calibrationFileLoaded = true;
    }
    out.entries = services::TableEntries(sys.calib.xfSize);

    // The flash sequences of the page's Write XFLASH button, header first.
    out.header = sys.calib;
    if (w.header && services::UpdateCalibrationHeader(s) != 1)
        return sensor.FailExchange("writing the calibration header");
    if (w.table) {
        // The last chance to stop; by now the header may already be in the sensor.
        if (stopped && stopped())
            return sensor.Fail(kExitFailure, "stopped before the lookup table was written");
        if (services::WriteLookupTable(s, sys.lookupTable) != 1)
            return sensor.FailExchange(w.header ? "writing the lookup table (the header was "
                                                  "written)"
                                                : "writing the lookup table");
    }

    // Replaces sys.calib with what the sensor really holds, also after writing a table alone, when
    // the file's header was only lent to the session.
    if (calib::ReadCalibrationRecord(s) != 1)
        return sensor.FailExchange("reading the calibration header back");
    out.readBack = true;
    // Compared in packed form, and only if the header was written; otherwise the sensor's own may
    // rightly differ from the file's.
    if (w.header && sys.calib.Pack() != out.header.Pack())
        return sensor.Fail(kExitMismatch,
                           "the sensor's calibration header differs from the one "
                           "written");
    // Builds for example "calibration header and lookup table (512 entries) written", or the same
    // with one part.
    out.done = w.header ? "calibration header" : "";
    if (w.table)
        out.done += (w.header ? " and " : "") + std::string("lookup table (") +
                    std::to_string(out.entries) + " entries)";
    out.done += " written";
    return kExitOk;
}

}  // namespace kvor::cli

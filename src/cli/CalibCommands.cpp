// calib read, calib write, hwinfo.
#include <cstdio>
#include <string>

#include "calib/CalibrationControls.h"
#include "calib/CalibrationFile.h"
#include "calib/HardwareInfoControls.h"
#include "calib/HardwareInfoFile.h"
#include "cli/Command.h"
#include "core/Ini.h"
#include "params/ParameterControls.h"
#include "params/ParameterRules.h"
#include "params/Transfer.h"
#include "services/Xflash.h"

namespace kvor::cli {

namespace {

std::string HeaderSummary(const services::CalibrationHeader& h) {
    char slope[32];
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

int Read(Run& run, Args& args) {
    const auto output = args.Value("-o");
    if (int code = CheckArgs(run, args)) return code;
    if (int code = run.Connect()) return code;
    auto& s = run.sensor().Session();
    // The read of the page's Read XFLASH button.
    if (calib::ReadCalibrationRecord(s) != 1)
        return run.sensor().FailExchange("reading the calibration header");
    // The sensor gives its header back but not its table: the file has the header part only.
    const std::string text = calib::CalibrationFileText(s.sys.calib);
    run.result = "calibration header " + HeaderSummary(s.sys.calib);
    run.JsonField("header", HeaderJson(s.sys.calib));
    if (!output) {
        if (!run.options.json) run.Print(text);
        return kExitOk;
    }
    const std::string path = run.OutputPath(*output);
    std::string why;
    if (StopRequested())
        return run.Fail(InterruptedExit(), "interrupted before " + Printable(path));
    if (!core::WriteFileWhole(path, text, &why, core::FileTarget::kAlsoDeviceOrFifo))
        return run.Fail(kExitFile,
                        "cannot write the calibration file " + Printable(path) + ": " + why);
    run.result += " into " + path;
    run.JsonField("file", JsonString(path));
    if (!run.options.json) run.Print(run.result + "\n");
    return kExitOk;
}

int Write(Run& run, Args& args) {
    bool header = args.Flag("--header");
    bool table = args.Flag("--table");
    const bool yes = args.Flag("--yes");
    const auto file = args.Positional();
    if (!file) return run.Fail(kExitUsage, "calib write: which calibration file?");
    if (int code = CheckArgs(run, args)) return code;

    // The whole file is read and checked before anything reaches the sensor.
    services::CalibrationHeader fileHeader;
    calib::LookupTable fileTable{};
    calib::CalibrationFileParts parts;
    std::string reason;
    if (!calib::LoadCalibrationParts(*file, fileHeader, fileTable, parts, &reason)) {
        if (StopSignal() != 0)
            return run.Fail(InterruptedExit(), "interrupted reading " + Printable(*file));
        return run.Fail(kExitFile, Printable(*file) + ": not a valid calibration file: " + reason);
    }
    if (!header && !table) {
        header = parts.header;
        table = parts.table;
    }
    if (header && !parts.header)
        return run.Fail(kExitFile,
                        Printable(*file) + ": no [HEADER] part, so no calibration header to write");
    if (table && !parts.table)
        return run.Fail(kExitFile,
                        Printable(*file) + ": no [XFLASH] part, so no lookup table to write");
    std::string what;
    if (header) what = "the calibration header (" + HeaderSummary(fileHeader) + ")";
    if (table) {
        if (header) what += " and ";
        what += "the lookup table";
    }
    if (!yes)
        return run.Fail(kExitUsage, "calib write would write " + what + " of " + Printable(*file) +
                                        " into the sensor's extended flash; add --yes to do it");

    if (int code = run.Connect()) return code;
    auto& s = run.sensor().Session();
    auto& sys = s.sys;
    const services::CalibrationHeader sensorHeader = sys.calib;
    // The records as loading the file in the window leaves them; the reserved field, which the
    // file does not carry, keeps the sensor's value.
    if (parts.header) {
        fileHeader.reserved = sensorHeader.reserved;
        sys.calib = fileHeader;
        sys.slopeUmPerPixel = fileHeader.SlopeUmPerPixel();
    }
    if (parts.table) {
        sys.lookupTable = fileTable;
        sys.calibrationFileLoaded = true;
    }
    const std::size_t entries = services::TableEntries(sys.calib.xfSize);
    if (table && !header && entries != services::TableEntries(sensorHeader.xfSize)) {
        std::fprintf(stderr,
                     "kvor-cli: note: %zu table entries are written, but the sensor's calibration "
                     "header keeps XF-SIZE %u\n",
                     entries, static_cast<unsigned>(sensorHeader.xfSize));
    }

    // The flash sequences of the page's Write XFLASH button, header first.
    const services::CalibrationHeader written = sys.calib;
    if (header && services::UpdateCalibrationHeader(s) != 1)
        return run.sensor().FailExchange("writing the calibration header");
    if (table) {
        if (StopRequested())
            return run.Fail(kExitFailure, "stopped before the lookup table was written");
        if (services::WriteLookupTable(s, sys.lookupTable) != 1)
            return run.sensor().FailExchange(header ? "writing the lookup table (the header was "
                                                      "written)"
                                                    : "writing the lookup table");
    }

    if (calib::ReadCalibrationRecord(s) != 1)
        return run.sensor().FailExchange("reading the calibration header back");
    const std::string readBack = "calibration header read back: " + HeaderSummary(sys.calib);
    run.JsonField("header_read_back", HeaderJson(sys.calib));
    if (header && sys.calib.Pack() != written.Pack()) {
        if (!run.options.json) run.Print(readBack + "\n");
        return run.Fail(kExitMismatch,
                        "the sensor's calibration header differs from the one "
                        "written");
    }
    std::string done = header ? "calibration header" : "";
    if (table)
        done += (header ? " and " : "") + std::string("lookup table (") + std::to_string(entries) +
                " entries)";
    run.result = done + " written";
    if (header) run.JsonField("header", HeaderJson(written));
    if (table) run.JsonField("table_entries", std::to_string(entries));
    if (!run.options.json) run.Print(run.result + "\n" + readBack + "\n");
    return kExitOk;
}

int HardwareInfo(Run& run, Args& args) {
    const auto output = args.Value("-o");
    if (!output && args.Error().empty()) return run.Fail(kExitUsage, "hwinfo: which file? -o FILE");
    if (int code = CheckArgs(run, args)) return code;
    if (int code = run.Connect()) return code;
    auto& s = run.sensor().Session();
    auto& sys = s.sys;
    // The access word comes from the service file beside the settings file, as in the window.
    // The window has the parameter set from its identification; here it is read the same way.
    if (!params::ReadParameterSet(s, measure::MemoryTarget::Ram))
        return run.sensor().FailExchange("reading the parameter set");
    // Brought into range as the window shows the set it read, and so writes it.
    params::CorrectParameterSet(sys.params, params::PixelCount(sys));
    std::uint8_t data[calib::kHardwareDataSize] = {};
    if (!calib::ReadHardwareData(s, data))
        return run.sensor().FailExchange("reading the hardware data");
    const std::string path = run.OutputPath(*output);
    const calib::HardwareInfoContent content{sys.ids.programTitle.View(),
                                             sys.ids.buildText.View(),
                                             sys.fw.firmwareText.View(),
                                             data,
                                             sys.params,
                                             sys.calib};
    std::string why;
    if (StopRequested())
        return run.Fail(InterruptedExit(), "interrupted before " + Printable(path));
    if (calib::BuildHardwareInfoFile(content).WriteToFile(path, &why,
                                                          core::FileTarget::kAlsoDeviceOrFifo) < 0)
        return run.Fail(kExitFile,
                        "cannot write the hardware info file " + Printable(path) + ": " + why);
    run.result = "hardware info file " + path;
    run.JsonField("file", JsonString(path));
    if (!run.options.json) run.Print(run.result + "\n");
    return kExitOk;
}

constexpr Command kCommands[] = {
    {"calib read", "[-o FILE]",
     "Reads the calibration header from the sensor's extended flash and writes it as the\n"
     "[HEADER] part of a calibration file (to FILE, or to standard output). The sensor does\n"
     "not give its lookup table back, so the file has no [XFLASH] part.",
     Read},
    {"calib write", "FILE [--header] [--table] --yes",
     "Writes the calibration header (--header) and/or the lookup table (--table) of the\n"
     "calibration file FILE into the sensor's extended flash; without either, every part the\n"
     "file has. A file that is not valid sends nothing. Without --yes nothing is written:\n"
     "it says what would be (exit code 2). Each page is erased before it is written; a\n"
     "failed step is named. The calibration header is read back afterwards (exit code 6\n"
     "when it differs from the one written).",
     Write},
    {"hwinfo", "-o FILE",
     "Writes the hardware info file: program and firmware texts, the sensor's hardware\n"
     "data, its parameter set (read from RAM) and its calibration header. The access word\n"
     "of the hardware data comes from MX-Scope-Service.ini beside the program, as in the\n"
     "window.",
     HardwareInfo},
};

}  // namespace

std::span<const Command> CalibCommands() { return kCommands; }

}  // namespace kvor::cli

// calib read, calib write, hwinfo.
#include <cstdio>
#include <string>

#include "calib/CalibrationControls.h"
#include "calib/CalibrationFile.h"
#include "calib/HardwareInfoControls.h"
#include "calib/HardwareInfoFile.h"
#include "cli/Command.h"
#include "cli/Operations.h"
#include "core/Ini.h"
#include "params/ParameterControls.h"
#include "params/ParameterRules.h"
#include "params/Transfer.h"
#include "services/Xflash.h"

namespace kvor::cli {

namespace {

// With -o the header goes to that file, otherwise the file text itself goes to standard output. In
// JSON mode the text is not printed and the header travels as a field instead.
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
    // Last check before the output is touched: a stop that came during the sensor read leaves an
    // existing file as it was.
    if (StopRequested())
        return run.Fail(InterruptedExit(), "interrupted before " + Printable(path));
    run.OutputTo(path);
    if (!core::WriteFileWhole(path, text, &why, core::FileTarget::kAlsoDeviceOrFifo))
        return run.Fail(kExitFile,
                        "cannot write the calibration file " + Printable(path) + ": " + why);
    run.result += " into " + path;
    run.JsonField("file", JsonString(path));
    if (!run.options.json) run.PrintResult();
    return kExitOk;
}

// Runs in a fixed order: arguments, file check, consent, connection, write. Each step returns its
// exit code at once, so a failure in the first three never opens a connection.
int Write(Run& run, Args& args) {
    const bool header = args.Flag("--header");
    const bool table = args.Flag("--table");
    const bool yes = args.Flag("--yes");
    const auto file = args.Positional();
    if (!file) return run.Fail(kExitUsage, "calib write: which calibration file?");
    if (int code = CheckArgs(run, args)) return code;

    // The whole file is read and checked before anything reaches the sensor.
    CalibrationWrite w;
    std::string error;
    // A non-zero result is the exit code to use. If a signal came meanwhile, the failure is
    // reported as an interruption, since the signal may have ended the read of the file.
    if (int code = PrepareCalibrationWrite(*file, header, table, w, error)) {
        if (StopSignal() != 0)
            return run.Fail(InterruptedExit(), "interrupted reading " + Printable(*file));
        return run.Fail(code, error);
    }
    // Asked only after the file has passed its check, so the message can name the parts that would
    // be written, and a bad file is reported as such even without --yes.
    if (!yes)
        return run.Fail(kExitUsage, "calib write would write " + w.What() + " of " +
                                        Printable(*file) +
                                        " into the sensor's extended flash; add --yes to do it");

    if (int code = run.Connect()) return code;
    auto& sys = run.sensor().Sys();
    // The note goes to standard error, which keeps standard output clear for the result or the
    // JSON.
    if (const std::string note = CalibrationNote(sys, w); !note.empty())
        std::fprintf(stderr, "kvor-cli: note: %s\n", note.c_str());
    CalibrationWritten written;
    // The callback lets WriteCalibration ask whether a stop was requested while it works.
    const int code = WriteCalibration(
        run.sensor(), w, [] { return StopRequested(); }, written);
    // Three outcomes follow. Without a header read back, the code is returned as it is. With one
    // but a failing code, the header found in the sensor is still shown, which helps when it
    // differs from the one written. Only success sets run.result.
    if (!written.readBack) return code;
    const std::string readBack = "calibration header read back: " + HeaderSummary(sys.calib);
    run.JsonField("header_read_back", HeaderJson(sys.calib));
    if (code != kExitOk) {
        if (!run.options.json) run.Print(readBack + "\n");
        return code;
    }
    run.result = written.done;
    // Only the parts that were chosen for writing get a field, so a script can tell from the JSON
    // what was written.
    if (w.header) run.JsonField("header", HeaderJson(written.header));
    if (w.table) run.JsonField("table_entries", std::to_string(written.entries));
    if (!run.options.json) run.Print(run.result + "\n" + readBack + "\n");
    return kExitOk;
}

int HardwareInfo(Run& run, Args& args) {
    const auto output = args.Value("-o");
    // When args already holds an error, the question is skipped and CheckArgs reports that error.
    // The use of *output below relies on CheckArgs returning non-zero in that case.
    if (!output && args.Error().empty()) return run.Fail(kExitUsage, "hwinfo: which file? -o FILE");
    if (int code = CheckArgs(run, args)) return code;
    if (int code = run.Connect()) return code;
    const std::string path = run.OutputPath(*output);
    run.OutputTo(path);
    // Connecting comes first, so a sensor that cannot be reached leaves the output path alone. The
    // helper's non-zero code is passed on unchanged.
    if (int code = WriteHardwareInfo(run.sensor(), path, [] { return StopRequested(); }))
        return code;
    run.result = "hardware info file " + path;
    run.JsonField("file", JsonString(path));
    if (!run.options.json) run.PrintResult();
    return kExitOk;
}

// Each entry holds the command words, the argument summary, the help text and the handler. The
// help states exit codes and behaviour, so it must change together with the handlers above.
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

// The span points into a constant array with static storage, so it stays valid for the whole run.
std::span<const Command> CalibCommands() { return kCommands; }

}  // namespace kvor::cli

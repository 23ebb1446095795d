// params get, params set.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Operations.h"
#include "params/ParameterControls.h"
#include "params/ParameterFile.h"
#include "params/ParameterRules.h"
#include "params/Transfer.h"

namespace kvor::cli {

namespace {

using measure::MemoryTarget;

// "ram" or "eeprom" after the option; RAM when the option is not given.
std::optional<MemoryTarget> Memory(Run& run, Args& args, const char* option, int& code) {
    // Sets code only on a wrong word and then returns nothing, so callers test the result first
    // and return code when it is empty.
    const auto v = args.Value(option);
    if (!v) return MemoryTarget::Ram;
    if (*v == "ram") return MemoryTarget::Ram;
    if (*v == "eeprom") return MemoryTarget::Eeprom;
    code = run.Fail(kExitUsage,
                    std::string(option) + ": 'ram' or 'eeprom', not '" + Printable(*v) + "'");
    return std::nullopt;
}

// Inside this unnamed namespace it hides the function of the same name from Operations.h, so the
// calls below reach this one.
const char* MemoryName(MemoryTarget m) { return m == MemoryTarget::Eeprom ? "EEPROM" : "RAM"; }

// Both forms follow the order of the field table: {"a": 1, "b": 2} as JSON, or one "a = 1" line
// per field.
std::string Listing(const params::ParameterSet& set, bool json) {
    std::string out = json ? "{" : "";
    for (std::size_t i = 0; i < params::kParameterCount; ++i) {
        const std::string key(params::kFields[i].key);
        const std::string value = std::to_string(set.v[i]);
        if (json)
            out += std::string(i ? ", " : "") + "\"" + JsonEscape(key) + "\": " + value;
        else
            out += key + " = " + value + "\n";
    }
    return json ? out + "}" : out;
}

// Arguments are settled before connecting, so a usage error costs no exchange with the sensor. The
// corrected set then goes to a file or to the output; the JSON fields are filled before that
// choice and so are the same for both.
int Get(Run& run, Args& args) {
    int code = kExitOk;
    const auto from = Memory(run, args, "--from", code);
    if (!from) return code;
    const auto output = args.Value("-o");
    // This inner code hides the outer one for the length of the statement and is returned at once.
    if (int code = CheckArgs(run, args)) return code;
    if ((code = run.Connect())) return code;
    auto& s = run.sensor().Session();
    if (!params::ReadParameterSet(s, *from))
        return run.sensor().FailExchange(std::string("reading the parameter set from ") +
                                         MemoryName(*from));
    run.result = std::string("parameter set read from ") + MemoryName(*from);
    // Every field brought into its range, as the window shows and saves the set.
    params::CorrectParameterSet(s.sys.params, params::PixelCount(s.sys));
    run.JsonField("memory", JsonString(MemoryName(*from)));
    run.JsonField("parameters", Listing(s.sys.params, true));
    if (output) {
        const std::string path = run.OutputPath(*output);
        std::string why;
        // Asked after the slow exchange and before the path is opened, so an interrupted run does
        // not replace an existing file.
        if (StopRequested())
            return run.Fail(InterruptedExit(), "interrupted before " + Printable(path));
        run.OutputTo(path);
        if (!params::WriteParameterFile(s.sys.params, path, &why,
                                        core::FileTarget::kAlsoDeviceOrFifo))
            return run.Fail(kExitFile,
                            "cannot write the parameter file " + Printable(path) + ": " + why);
        run.result += " into " + path;
        run.JsonField("file", JsonString(path));
        if (!run.options.json) run.PrintResult();
        return kExitOk;
    }
    if (!run.options.json) run.Print(Listing(s.sys.params, false));
    return kExitOk;
}

// Checks the arguments, then the file, and only then connects; SendParameterItems does the
// exchange, and the rest turns its partial result into messages, JSON fields and the exit code.
int Set(Run& run, Args& args) {
    int code = kExitOk;
    const auto to = Memory(run, args, "--to", code);
    if (!to) return code;
    const bool verify = args.Flag("--verify");
    const bool strict = args.Flag("--strict");
    const auto file = args.Positional();
    if (!file) return run.Fail(kExitUsage, "params set: which parameter file?");
    if (int code = CheckArgs(run, args)) return code;
    // The file is read once and checked before anything reaches the sensor.
    core::IniFile ini;
    // Needed only for the check. What is sent comes from ini, which still tells the keys the file
    // names from those it leaves out.
    params::ParameterSet probe;
    const auto checked = params::LoadParameterFile(*file, ini, probe);
    // Comes before the file's verdict, since a read cut short could otherwise be reported as a bad
    // file.
    if (StopSignal() != 0)
        return run.Fail(InterruptedExit(), "interrupted reading " + Printable(*file));
    if (const std::string problem = ParameterFileProblem(checked, ini); !problem.empty())
        return run.Fail(kExitFile, Printable(*file) + ": " + problem);

    if ((code = run.Connect())) return code;
    ParameterSend send;
    code = SendParameterItems(run.sensor(), ini, *to, verify, strict, send);
    std::string corrections, correctedJson;
    // Runs before code is looked at, so a --strict refusal also lists the values that caused it. A
    // line reads "kvor-cli: corrected KEY: 150 -> 100".
    for (const auto& c : send.corrections) {
        corrections += "kvor-cli: corrected " + c.key + ": " + std::to_string(c.given) + " -> " +
                       std::to_string(c.sent) + "\n";
        correctedJson += std::string(correctedJson.empty() ? "" : ", ") + "{\"field\": \"" +
                         JsonEscape(c.key) + "\", \"from\": " + std::to_string(c.given) +
                         ", \"to\": " + std::to_string(c.sent) + "}";
    }
    // Standard error keeps the corrections apart from the result on standard output.
    std::fputs(corrections.c_str(), stderr);
    // Without a set read from the sensor nothing was compared, and an empty list would wrongly say
    // that no value needed correcting.
    if (send.read) {
        run.JsonField("memory", JsonString(MemoryName(*to)));
        run.JsonField("corrected", "[" + correctedJson + "]");
    }
    // The refusal under --strict speaks only of values, so the file's name is put in front.
    if (code == kExitFile) return run.Fail(kExitFile, Printable(*file) + ": " + run.Error());
    // Nothing was sent, and the sensor's error already says why.
    if (!send.sent) return code;
    run.result = std::string("parameter set sent to ") + MemoryName(*to);
    run.JsonField("sent", "true");
    // Also taken when reading back failed: "sent" is reported by then, but no "verified" field
    // appears, because the comparison did not take place.
    if (!verify || (code != kExitOk && code != kExitMismatch)) {
        if (code == kExitOk && !run.options.json) run.Print(run.result + "\n");
        return code;
    }
    std::string differences, json;
    for (const auto& d : send.differences) {
        differences += d.key + ": sent " + std::to_string(d.sent) + ", the sensor has " +
                       std::to_string(d.read) + "\n";
        json += std::string(json.empty() ? "" : ", ") + "{\"field\": \"" + JsonEscape(d.key) +
                "\", \"sent\": " + std::to_string(d.sent) +
                ", \"read\": " + std::to_string(d.read) + "}";
    }
    // Only a match or a mismatch gets here, so an empty list really means that every field was
    // kept.
    run.JsonField("verified", send.differences.empty() ? "true" : "false");
    run.JsonField("differences", "[" + json + "]");
    if (code == kExitOk) {
        run.result += " and verified";
        if (!run.options.json) run.Print(run.result + "\n");
        return kExitOk;
    }
    // The differences are what the command was asked for, so they go out as its result, while the
    // code still tells of the mismatch.
    if (!run.options.json) run.Print(differences);
    return code;
}

// Each entry holds the command's words, its arguments, its help text and the function that runs
// it; a change in what Get or Set accepts has to be made here too.
constexpr Command kCommands[] = {
    {"params get", "[--from ram|eeprom] [-o FILE]",
     "Reads the sensor's parameter set (from RAM unless --from eeprom), every field brought\n"
     "into its range as the window shows it. With -o it is written as the parameter file the\n"
     "window saves; without, as 'name = value' lines (--json: an object).",
     Get},
    {"params set", "FILE [--to ram|eeprom] [--verify] [--strict]",
     "Sends the parameter file FILE to the sensor's RAM (or --to eeprom); keys the file leaves\n"
     "out keep the sensor's values, exactly as read. A file that is not valid, or names a\n"
     "key that is no parameter, sends nothing. The file's values are corrected as the window\n"
     "corrects them before it sends (a value beyond its range); each correction is listed on\n"
     "standard error, and --strict sends nothing when a value of the file needs one (exit\n"
     "code 5). --verify reads the set back and lists every field the sensor did not keep\n"
     "(exit code 6).",
     Set},
};

}  // namespace

// The span views a constant table that lasts as long as the program, so callers may keep it.
std::span<const Command> ParamsCommands() { return kCommands; }

}  // namespace kvor::cli

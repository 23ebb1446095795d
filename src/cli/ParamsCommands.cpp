// params get, params set.
#include <string>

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
    const auto v = args.Value(option);
    if (!v) return MemoryTarget::Ram;
    if (*v == "ram") return MemoryTarget::Ram;
    if (*v == "eeprom") return MemoryTarget::Eeprom;
    code = run.Fail(kExitUsage, std::string(option) + ": 'ram' or 'eeprom', not '" + *v + "'");
    return std::nullopt;
}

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
    return json ? out + "}\n" : out;
}

int Get(Run& run, Args& args) {
    int code = kExitOk;
    const auto from = Memory(run, args, "--from", code);
    if (!from) return code;
    const auto output = args.Value("-o");
    if (int code = CheckArgs(run, args)) return code;
    if ((code = run.Connect())) return code;
    if ((code = ReadCorrectedParameterSet(run.sensor(), *from))) return code;
    auto& s = run.sensor().Session();
    run.result = std::string("parameter set read from ") + MemoryName(*from);
    if (output) {
        const std::string path = run.OutputPath(*output);
        if (!params::WriteParameterFile(s.sys.params, path))
            return run.Fail(kExitFile, "cannot write the parameter file " + path);
        run.result += " into " + path;
        if (run.options.json)
            run.Print("{\"file\": \"" + JsonEscape(path) +
                      "\", \"parameters\": " + Listing(s.sys.params, true));
        return kExitOk;
    }
    run.Print(Listing(s.sys.params, run.options.json));
    return kExitOk;
}

int Set(Run& run, Args& args) {
    int code = kExitOk;
    const auto to = Memory(run, args, "--to", code);
    if (!to) return code;
    const bool verify = args.Flag("--verify");
    const auto file = args.Positional();
    if (!file) return run.Fail(kExitUsage, "params set: which parameter file?");
    if (int code = CheckArgs(run, args)) return code;
    // The file is read once and checked before anything reaches the sensor.
    core::IniFile ini;
    params::ParameterSet probe;
    auto checked = params::ReadParameterIni(*file, ini);
    if (checked.Ok()) checked = params::GetParameterItems(ini, probe);
    if (!checked.Ok())
        return run.Fail(kExitFile, *file + ": " + params::ParameterFileMessage(checked));

    if ((code = run.Connect())) return code;
    std::vector<ParameterDifference> differences;
    code = SendParameterItems(run.sensor(), ini, *to, verify, differences);
    if (code != kExitOk && code != kExitMismatch) return code;
    run.result = std::string("parameter set sent to ") + MemoryName(*to);
    if (!verify) {
        run.Print(run.options.json
                      ? "{\"memory\": \"" + std::string(MemoryName(*to)) + "\", \"sent\": true}\n"
                      : run.result + "\n");
        return kExitOk;
    }
    std::string listing, json;
    for (const ParameterDifference& d : differences) {
        listing += d.key + ": sent " + std::to_string(d.sent) + ", the sensor has " +
                   std::to_string(d.read) + "\n";
        json += std::string(json.empty() ? "" : ", ") + "{\"field\": \"" + JsonEscape(d.key) +
                "\", \"sent\": " + std::to_string(d.sent) +
                ", \"read\": " + std::to_string(d.read) + "}";
    }
    const std::size_t count = differences.size();
    if (run.options.json)
        run.Print("{\"memory\": \"" + std::string(MemoryName(*to)) + "\", \"verified\": " +
                  (count ? "false" : "true") + ", \"differences\": [" + json + "]}\n");
    if (count == 0) {
        run.result += " and verified";
        if (!run.options.json) run.Print(run.result + "\n");
        return kExitOk;
    }
    if (!run.options.json) run.Print(listing);
    return code;
}

constexpr Command kCommands[] = {
    {"params get", "[--from ram|eeprom] [-o FILE]",
     "Reads the sensor's parameter set (from RAM unless --from eeprom), every field brought\n"
     "into its range as the window shows it. With -o it is written as the parameter file the\n"
     "window saves; without, as 'name = value' lines (--json: an object).",
     Get},
    {"params set", "FILE [--to ram|eeprom] [--verify]",
     "Sends the parameter file FILE to the sensor's RAM (or --to eeprom); keys the file leaves\n"
     "out keep the sensor's values. A file that is not valid sends nothing. --verify reads\n"
     "the set back and lists every field the sensor did not keep (exit code 6).",
     Set},
};

}  // namespace

std::span<const Command> ParamsCommands() { return kCommands; }

}  // namespace kvor::cli

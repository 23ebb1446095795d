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
    const auto v = args.Value(option);
    if (!v) return MemoryTarget::Ram;
    if (*v == "ram") return MemoryTarget::Ram;
    if (*v == "eeprom") return MemoryTarget::Eeprom;
    code = run.Fail(kExitUsage,
                    std::string(option) + ": 'ram' or 'eeprom', not '" + Printable(*v) + "'");
    return std::nullopt;
}

const char* MemoryName(MemoryTarget m) { return m == MemoryTarget::Eeprom ? "EEPROM" : "RAM"; }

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

int Get(Run& run, Args& args) {
    int code = kExitOk;
    const auto from = Memory(run, args, "--from", code);
    if (!from) return code;
    const auto output = args.Value("-o");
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
        if (StopRequested())
            return run.Fail(InterruptedExit(), "interrupted before " + Printable(path));
        if (!params::WriteParameterFile(s.sys.params, path, &why,
                                        core::FileTarget::kAlsoDeviceOrFifo))
            return run.Fail(kExitFile,
                            "cannot write the parameter file " + Printable(path) + ": " + why);
        run.result += " into " + path;
        run.JsonField("file", JsonString(path));
        if (!run.options.json) run.Print(run.result + "\n");
        return kExitOk;
    }
    if (!run.options.json) run.Print(Listing(s.sys.params, false));
    return kExitOk;
}

// How far apart two keys are: edits of one character (case aside).
std::size_t Distance(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                               diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The first key of the file's parameter section that names no field, with the nearest field's
// key; empty when every key names one.
std::string UnknownKey(const core::IniFile& ini) {
    for (const std::string& tag : ini.Tags(params::kParameterSection)) {
        std::string_view nearest;
        std::size_t best = std::string::npos;
        for (const auto& f : params::kFields) {
            const std::size_t d = Distance(tag, f.key);
            if (d < best) {
                best = d;
                nearest = f.key;
            }
        }
        if (best == 0) continue;
        return "unknown key '" + Printable(tag) + "' (did you mean '" + std::string(nearest) +
               "'?); nothing was sent";
    }
    return {};
}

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
    params::ParameterSet probe;
    const auto checked = params::LoadParameterFile(*file, ini, probe);
    if (StopSignal() != 0)
        return run.Fail(InterruptedExit(), "interrupted reading " + Printable(*file));
    // A misspelt key first: a file of nothing else has no parameter either.
    const bool parsed = checked.Ok() || checked.error == params::ParameterFileError::BadValue ||
                        checked.error == params::ParameterFileError::NotParameterFile;
    if (const std::string unknown = parsed ? UnknownKey(ini) : ""; !unknown.empty())
        return run.Fail(kExitFile, Printable(*file) + ": " + unknown);
    if (!checked.Ok())
        return run.Fail(kExitFile, Printable(*file) + ": " + params::ParameterFileMessage(checked));

    if ((code = run.Connect())) return code;
    auto& s = run.sensor().Session();
    // Keys the file leaves out keep the sensor's values.
    if (!params::ReadParameterSet(s, *to))
        return run.sensor().FailExchange(std::string("reading the parameter set from ") +
                                         MemoryName(*to));
    params::ParameterSet given = s.sys.params;
    // The items the check took; they fit any set, so this cannot fail now.
    params::GetParameterItems(ini, given);
    params::ParameterSet wanted = given;
    CorrectForSending(wanted, params::PixelCount(s.sys));
    std::string corrections, correctedJson;
    int corrected = 0, fromFile = 0;
    for (std::size_t i = 0; i < params::kParameterCount; ++i) {
        if (given.v[i] == wanted.v[i]) continue;
        const std::string key(params::kFields[i].key);
        long inFile = 0;
        const bool filed = ini.GetInt(params::kParameterSection, key, inFile) == core::kIniFound;
        corrections += "kvor-cli: corrected " + key + ": " + std::to_string(given.v[i]) + " -> " +
                       std::to_string(wanted.v[i]) + (filed ? "" : " (the sensor's value)") + "\n";
        correctedJson += std::string(corrected ? ", " : "") + "{\"field\": \"" + JsonEscape(key) +
                         "\", \"from\": " + std::to_string(given.v[i]) +
                         ", \"to\": " + std::to_string(wanted.v[i]) + "}";
        ++corrected;
        if (filed) ++fromFile;
    }
    std::fputs(corrections.c_str(), stderr);
    run.JsonField("memory", JsonString(MemoryName(*to)));
    run.JsonField("corrected", "[" + correctedJson + "]");
    if (strict && fromFile > 0)
        return run.Fail(kExitFile, Printable(*file) + ": " + std::to_string(fromFile) +
                                       (fromFile == 1 ? " value needs" : " values need") +
                                       " a correction (--strict); nothing was sent");
    s.sys.params = wanted;
    if (!params::SendParameterSet(s, *to))
        return run.sensor().FailExchange(std::string("sending the parameter set to ") +
                                         MemoryName(*to));
    run.result = std::string("parameter set sent to ") + MemoryName(*to);
    run.JsonField("sent", "true");
    if (!verify) {
        if (!run.options.json) run.Print(run.result + "\n");
        return kExitOk;
    }
    if (!params::ReadParameterSet(s, *to))
        return run.sensor().FailExchange("reading the parameter set back");
    std::string differences, json;
    int count = 0;
    for (std::size_t i = 0; i < params::kParameterCount; ++i) {
        if (s.sys.params.v[i] == wanted.v[i]) continue;
        const std::string key(params::kFields[i].key);
        differences += key + ": sent " + std::to_string(wanted.v[i]) + ", the sensor has " +
                       std::to_string(s.sys.params.v[i]) + "\n";
        json += std::string(count ? ", " : "") + "{\"field\": \"" + JsonEscape(key) +
                "\", \"sent\": " + std::to_string(wanted.v[i]) +
                ", \"read\": " + std::to_string(s.sys.params.v[i]) + "}";
        ++count;
    }
    run.JsonField("verified", count ? "false" : "true");
    run.JsonField("differences", "[" + json + "]");
    if (count == 0) {
        run.result += " and verified";
        if (!run.options.json) run.Print(run.result + "\n");
        return kExitOk;
    }
    if (!run.options.json) run.Print(differences);
    return run.Fail(kExitMismatch, std::to_string(count) +
                                       (count == 1 ? " field differs" : " fields differ") +
                                       " after sending to " + MemoryName(*to));
}

constexpr Command kCommands[] = {
    {"params get", "[--from ram|eeprom] [-o FILE]",
     "Reads the sensor's parameter set (from RAM unless --from eeprom), every field brought\n"
     "into its range as the window shows it. With -o it is written as the parameter file the\n"
     "window saves; without, as 'name = value' lines (--json: an object).",
     Get},
    {"params set", "FILE [--to ram|eeprom] [--verify] [--strict]",
     "Sends the parameter file FILE to the sensor's RAM (or --to eeprom); keys the file leaves\n"
     "out keep the sensor's values. A file that is not valid, or names a key that is no\n"
     "parameter, sends nothing. Values are corrected as the window corrects them before it\n"
     "sends (an average that is no power of two, an evaluation begin behind its end, values\n"
     "beyond their range); each correction is listed on standard error, and --strict sends\n"
     "nothing when a value of the file needs one (exit code 5). --verify reads the set back\n"
     "and lists every field the sensor did not keep (exit code 6).",
     Set},
};

}  // namespace

std::span<const Command> ParamsCommands() { return kCommands; }

}  // namespace kvor::cli

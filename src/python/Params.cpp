/*
 * Converts parameter sets between Python mappings, parameter files and ParameterSet values, with
 * params::kFields giving the keys and their order. A mapping from Python goes through ParamsIni,
 * which checks it and puts it into an IniFile; the caller then writes that to a file or sends it
 * to a sensor. Problems leave through Raise, as usage errors for a bad mapping and file errors for
 * reading and writing.
 */
#include "python/Params.h"

#include <strings.h>

#include <array>

#include "cli/Cli.h"
#include "cli/Operations.h"
#include "params/ParameterFile.h"
#include "python/Errors.h"

namespace py = pybind11;

namespace kvor::python {

namespace {

// The field of a key, any case; kParameterCount when there is none.
std::size_t FieldOf(const std::string& key) {
    for (std::size_t i = 0; i < params::kParameterCount; ++i) {
        const std::string_view k = params::kFields[i].key;
        // strncasecmp compares only k.size() characters, so without the test of the lengths Powers
        // would match Power. It also needs no terminating zero, which a string_view does not
        // promise.
        if (k.size() == key.size() && strncasecmp(k.data(), key.data(), k.size()) == 0) return i;
    }
    return params::kParameterCount;
}

}  // namespace

py::dict ParamsDict(const params::ParameterSet& set) {
    py::dict d;
    for (std::size_t i = 0; i < params::kParameterCount; ++i)
        d[py::str(std::string(params::kFields[i].key))] = set.v[i];
    return d;
}

py::dict ParamsDict(const core::IniFile& ini) {
    py::dict d;
    for (std::size_t i = 0; i < params::kParameterCount; ++i) {
        // Only a result of 1 from GetInt makes an entry, so a file with some of the keys gives a
        // dict with just those.
        long value = 0;
        if (ini.GetInt(params::kParameterSection, params::kFields[i].key, value) == 1)
            d[py::str(std::string(params::kFields[i].key))] = value;
    }
    return d;
}

void ParamsIni(const py::handle& mapping, const char* what, bool all, core::IniFile& ini) {
    const std::string name = what;
    if (!py::isinstance<py::dict>(mapping) && !py::hasattr(mapping, "items"))
        Raise(cli::kExitUsage, name + ": a mapping of parameter keys to values is needed");
    std::array<bool, params::kParameterCount> given{};
    for (const py::handle item : mapping.attr("items")()) {
        const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        const py::handle key = pair[0], value = pair[1];
        if (!py::isinstance<py::str>(key))
            Raise(cli::kExitUsage,
                  name + ": a key that is not a text: " + py::repr(key).cast<std::string>());
        const std::string k = key.cast<std::string>();
        const std::size_t field = FieldOf(k);
        if (field == params::kParameterCount)
            Raise(cli::kExitUsage, name + ": '" + k + "' is not a key of the parameter file (did you mean '" +
                                       std::string(cli::NearestParameterKey(k).key) + "'?)");
        // In Python bool is a subclass of int, so True would otherwise pass as 1. A float such as
        // 4.0 is refused too.
        const bool whole = py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value);
        const long long v = whole ? value.cast<long long>() : -1;
        if (!whole || v < 0 || v > 65535)
            Raise(cli::kExitUsage, name + ": " + k + " = " + py::repr(value).cast<std::string>() +
                                       " is not 0...65535.");
        // Stored under the table's spelling: average from the caller becomes Average.
        ini.PutInt(params::kParameterSection, params::kFields[field].key, static_cast<long>(v));
        given[field] = true;
    }
    for (std::size_t i = 0; i < params::kParameterCount; ++i) {
        if (all && !given[i])
            Raise(cli::kExitUsage,
                  name + ": the set has no " + std::string(params::kFields[i].key));
    }
    // Matters when all is false: an empty mapping would otherwise pass as a set with nothing in
    // it.
    if (std::find(given.begin(), given.end(), true) == given.end())
        Raise(cli::kExitUsage, name + ": no parameter given");
}

py::dict ReadParamsFile(const std::string& path) {
    core::IniFile ini;
    params::ParameterSet probe;
    // probe is only there for the call; the dict comes from ini, so keys the file lacks are not
    // filled in.
    const auto checked = params::LoadParameterFile(path, ini, probe);
    if (!checked.Ok()) Raise(cli::kExitFile, path + ": " + params::ParameterFileMessage(checked));
    return ParamsDict(ini);
}

void WriteParamsFile(const py::handle& mapping, const std::string& path) {
    core::IniFile ini;
    ParamsIni(mapping, "write_params", true, ini);
    params::ParameterSet set;
    params::GetParameterItems(ini, set);  // checked above: every key, every value in range
    if (!params::WriteParameterFile(set, path))
        Raise(cli::kExitFile, "cannot write the parameter file " + path);
}

}  // namespace kvor::python

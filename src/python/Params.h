#pragma once
// Parameter sets as Python dicts with the keys of the parameter file, in block order.
#include <pybind11/pybind11.h>

#include <string>

#include "core/Ini.h"
#include "core/ParameterSet.h"

namespace kvor::python {

pybind11::dict ParamsDict(const params::ParameterSet& set);
// The keys the file's section holds, with their values (already checked).
pybind11::dict ParamsDict(const core::IniFile& ini);
// The mapping as the section of a parameter file. Every key must be one of the file's (any
// case) with a whole number from 0 to 65535; with all, every key must be there. UsageError
// (naming `what`) otherwise.
void ParamsIni(const pybind11::handle& mapping, const char* what, bool all, core::IniFile& ini);

// kvor.read_params(path) and kvor.write_params(params, path).
pybind11::dict ReadParamsFile(const std::string& path);
void WriteParamsFile(const pybind11::handle& mapping, const std::string& path);

}  // namespace kvor::python

#pragma once
// The module's exceptions: kvor.Error and one class for each of kvor-cli's failing exit codes,
// each carrying that code as `code`.
#include <pybind11/pybind11.h>

#include <string>

namespace kvor::python {

void RegisterErrors(pybind11::module_& m);

// Raises the exception of the exit code with the one-line message kvor-cli prints for it;
// `attributes` (a dict) are set on the exception. Needs the GIL.
[[noreturn]] void Raise(int code, const std::string& message,
                        const pybind11::dict& attributes = {});

}  // namespace kvor::python

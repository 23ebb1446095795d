/*
 * Turns kvor-cli's exit codes into Python exceptions. A table pairs a code with the name, bases
 * and text of a class; RegisterErrors creates the classes from it when the module is imported, and
 * Raise later finds the class by its code, builds an instance and throws it through pybind11. The
 * class pointers are null until RegisterErrors has run, so nothing may call Raise before that.
 */
#include "python/Errors.h"

#include "cli/Cli.h"
#include "core/Utf8.h"

namespace py = pybind11;

namespace kvor::python {

namespace {

struct ErrorClass {
    int code;
    const char* name;
    PyObject* extraBase;  // besides kvor.Error, or null
    const char* doc;
    PyObject* type = nullptr;
};

// The classes live as long as the process: a module is never unloaded.
ErrorClass errors[] = {
    {cli::kExitFailure, "Error", nullptr,
     "Base of every error of the module; `code` is the exit code kvor-cli ends with for it."},
    {cli::kExitUsage, "UsageError", PyExc_ValueError,
     "An argument that is not valid (as kvor-cli's usage errors, exit code 2); also a\n"
     "ValueError."},
    {cli::kExitLink, "LinkError", nullptr,
     "The channel did not open, the sensor did not answer in time, or the connection went\n"
     "away (exit code 3)."},
    {cli::kExitSensor, "SensorError", nullptr,
     "The sensor answered wrongly or with an error, is of another family, runs firmware that\n"
     "is not served, or a step it ran failed (exit code 4)."},
    {cli::kExitFile, "FileError", nullptr,
     "A file could not be read, is not valid, or could not be written (exit code 5)."},
    {cli::kExitMismatch, "VerifyError", nullptr,
     "The sensor keeps other values than were sent (exit code 6). `differences` lists\n"
     "(key, sent, read) for a parameter set."},
};

PyObject* ClassOf(int code) {
    for (const ErrorClass& e : errors)
        if (e.code == code) return e.type;
    // A code without a row of its own is raised as kvor.Error, which is why that class must stay
    // first in the table.
    return errors[0].type;
}

}  // namespace

void RegisterErrors(py::module_& m) {
    for (ErrorClass& e : errors) {
        const std::string qualified = std::string("kvor.") + e.name;
        // Null only in the first round, when the first row has no class yet: kvor.Error then
        // derives from Exception and the later rows from kvor.Error.
        PyObject* base = errors[0].type;
        py::object bases;
        if (base == nullptr)
            bases = py::reinterpret_borrow<py::object>(PyExc_Exception);
        else if (e.extraBase != nullptr)
            bases = py::make_tuple(py::handle(base), py::handle(e.extraBase));
        else
            bases = py::reinterpret_borrow<py::object>(base);
        e.type = PyErr_NewExceptionWithDoc(qualified.c_str(), e.doc, bases.ptr(), nullptr);
        if (e.type == nullptr) throw py::error_already_set();
        py::handle(e.type).attr("code") = e.code;
        m.add_object(e.name, py::handle(e.type));
    }
}

void Raise(int code, const std::string& message, const py::dict& attributes) {
    py::handle type = ClassOf(code);
    py::object error = type(core::Utf8OrLatin1(message));  // it may quote a sensor's text
    error.attr("code") = code;
    for (const auto& item : attributes) error.attr(item.first) = item.second;
    // PyErr_SetObject takes its own references; error_already_set then picks up the pending error,
    // so Python gets this very object with its attributes.
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

}  // namespace kvor::python

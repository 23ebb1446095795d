// The Python module kvor: K-VOR-MX sensors from Python, on kvor-cli's operations.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>

#include "cli/Cli.h"
#include "python/Errors.h"
#include "python/Params.h"
#include "python/PySensor.h"

#ifndef KVOR_VERSION
// A build that defines KVOR_VERSION must define it as a quoted string, since it becomes the text
// of __version__.
#define KVOR_VERSION "0"
#endif

namespace py = pybind11;
using kvor::python::Frame;
using kvor::python::PySensor;

namespace {

// stream(): one poll a step until its count or duration, or for ever; the caller stops it
// by leaving the loop (or by close()).
class FrameStream {
  public:
    // Talks to nothing yet: the first exchange with the sensor comes with the first Next(), so
    // making a stream and never looping over it costs no poll.
    FrameStream(PySensor& sensor, std::optional<long long> count, std::optional<double> duration)
        : sensor_(sensor), count_(count), duration_(duration) {}

    // One step of the loop: checks the end conditions, polls once and gives the frame. It ends by
    // throwing stop_iteration, which pybind11 turns into Python's StopIteration. When both limits
    // are given, the one reached first ends the stream.
    Frame Next() {
        // The count is tested before polling, so no poll is wasted on it: with count 3 the calls
        // at polls_ 0, 1 and 2 give frames and the fourth call stops here.
        if (closed_ || (count_ && polls_ >= *count_)) throw py::stop_iteration();
        // NextFrame would start by itself only when the sensor has no frame reader yet. Starting
        // here runs ReadParameterSetForFrames again and replaces the reader, so a second stream on
        // the same sensor does not go on with the reader of the first.
        if (polls_ == 0) sensor_.StartFrames();
        // Failures and Ctrl-C leave NextFrame as exceptions, so f holds a frame whenever the next
        // line is reached. A poll that throws is not counted; if it was the first one, the next
        // call runs StartFrames again.
        std::optional<Frame> f = sensor_.NextFrame();
        // The duration runs from the first frame, not from the making of the stream, so the time
        // spent in StartFrames does not count against it.
        if (polls_ == 0) startNs_ = f->timeNs;
        ++polls_;
        // Tested after the poll, on the frame's own time: with a duration of 2.0 a frame 1.9 s
        // after the first is given, while one at 2.1 s is dropped and ends the stream. polls_ has
        // counted the dropped one, so it can be one more than the frames given.
        if (duration_ && static_cast<double>(f->timeNs - startNs_) / 1e9 > *duration_) {
            // Remembered, because an iterator that has ended must go on raising StopIteration;
            // without it the next call would poll the sensor again.
            closed_ = true;
            throw py::stop_iteration();
        }
        return *f;
    }
    // Only sets the flag that the next call of Next() looks at. It neither cancels a poll that is
    // under way nor touches the sensor, which stays open for other calls.
    void Close() { closed_ = true; }
    long long Polls() const { return polls_; }

  private:
    // Not owned. The binding of Sensor.stream() keeps the Python Sensor alive for as long as the
    // stream exists.
    PySensor& sensor_;
    std::optional<long long> count_;
    std::optional<double> duration_;
    // Polls that brought a frame; zero also marks a stream that has not started, which Next()
    // relies on for StartFrames and startNs_.
    long long polls_ = 0;
    // Time of the first frame in nanoseconds; has a meaning only once polls_ is above zero.
    long long startNs_ = 0;
    bool closed_ = false;
};

// What help(kvor) shows. The exit codes it lists repeat the table in Errors.cpp and have to be
// changed together with it.
constexpr const char* kModuleDoc =
    R"(K-VOR-MX laser line sensors from Python: the operations of kvor-cli and the window.

    with kvor.Sensor.tcp("192.168.0.10") as s:
        print(s.identify().serial_number)
        rows = s.measure(count=100)          # numpy structured array
        s.set_params({"Average": 4}, to="ram")

Every Sensor talks to its sensor on a thread of its own; a call waits for it without the GIL
and ends at Ctrl-C (KeyboardInterrupt). Any Python thread may call, one call at a time. Errors are kvor.Error and its subclasses, one per exit code
of kvor-cli (UsageError 2, LinkError 3, SensorError 4, FileError 5, VerifyError 6), with the
message kvor-cli prints.)";

constexpr const char* kSensorDoc =
    R"(One K-VOR-MX sensor, opened and identified when it is made (Sensor.tcp, Sensor.serial,
Sensor.from_settings); close() or the end of a with block closes its channel.

Opening checks the line, the firmware family and version, and reads the hardware data and the
calibration header, as kvor-cli does before every command. Parameter sets are dicts with the
keys of the parameter file ("Power", "Exposure-Time", ...).)";

}  // namespace

// Runs once, when Python imports kvor. The methods are bound without a call guard that releases
// the GIL: they need it to check arguments and to raise, and PySensor::Call releases it itself for
// the wait on the sensor.
PYBIND11_MODULE(kvor, m) {
    m.doc() = kModuleDoc;
    m.attr("__version__") = KVOR_VERSION;
    // Comes before the functions and classes are bound, because whatever they raise through Raise
    // needs the exception classes made here.
    kvor::python::RegisterErrors(m);
    kvor::python::RegisterRecords(m);
    // Notes the identifier of Python's main thread. Without it no wait would take itself for one
    // on the main thread, and Ctrl-C would not be looked for while a call runs.
    kvor::python::InitSensors();

    m.def("read_params", &kvor::python::ReadParamsFile, py::arg("path"),
          "Reads a parameter file: a dict of the keys it holds. FileError when it cannot be "
          "read, is cut off, holds no parameter or a value that is not 0...65535; nothing "
          "reaches a sensor.");
    // A mapping with a wrong or missing key raises UsageError before the file is touched;
    // FileError is left for the writing itself.
    m.def("write_params", &kvor::python::WriteParamsFile, py::arg("params"), py::arg("path"),
          "Writes a whole parameter set (every key) as the parameter file the window saves, "
          "byte for byte as kvor-cli params get -o. The old file stays until the new one is "
          "complete. FileError when it cannot be written.");

    // Bound before Sensor, so that the signature pybind11 writes for stream() can name the Python
    // class. There is no constructor: Python gets a stream only from Sensor.stream(). __exit__
    // returns None, so an exception from the with block goes on to the caller.
    py::class_<FrameStream>(m, "FrameStream", "The iterator of Sensor.stream(): one Frame a poll.")
        .def("__iter__", [](FrameStream& s) -> FrameStream& { return s; })
        .def("__next__", &FrameStream::Next)
        .def("close", &FrameStream::Close, "Ends the stream; the sensor stays open.")
        .def("__enter__", [](FrameStream& s) -> FrameStream& { return s; })
        .def("__exit__", [](FrameStream& s, py::args) { s.Close(); })
        .def_property_readonly("polls", &FrameStream::Polls, "The polls so far");

    // Has no constructor either: a Sensor comes from tcp, serial or from_settings, which check
    // their arguments first and give back an object that is already open. __enter__ hands back the
    // same Python object, and __exit__ closes the channel without holding back an exception.
    py::class_<PySensor>(m, "Sensor", kSensorDoc)
        .def_static("tcp", &PySensor::Tcp, py::arg("host"), py::arg("port") = 10001,
                    py::arg("timeout") = 2.0,
                    "The sensor at host (name or address) and port over TCP; timeout: seconds "
                    "allowed for the connection to open. LinkError when it does not open or "
                    "the sensor does not answer, SensorError for another family or firmware.")
        .def_static("serial", &PySensor::Serial, py::arg("device"), py::arg("baud") = 115200,
                    "The sensor on a serial port: a device (/dev/ttyUSB0) or COMn (the link "
                    "COMn in the current folder, else /dev/ttyS<n-1>); baud 9600, 19200, "
                    "38400, 57600 or 115200.")
        .def_static("from_settings", &PySensor::FromSettings, py::arg("path"),
                    "The sensor the window's settings file (MX-Scope.ini) connects to; the "
                    "file's folder is the program folder (COMn links, MX-Scope-Service.ini).")
        .def("close", &PySensor::Close, "Closes the channel; the sensor cannot be used after.")
        .def_property_readonly("closed", &PySensor::Closed)
        .def_property_readonly("target", &PySensor::Name, "HOST:PORT, the device or COMn")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](PySensor& s, py::args) { s.Close(); })
        .def("__repr__",
             [](const PySensor& s) {
                 // The name stays available after close(), so a closed sensor can still be told
                 // from others in a printout.
                 return "<kvor.Sensor " + s.Name() + (s.Closed() ? " closed>" : ">");
             })
        .def("identify", &PySensor::Identify,
             "The identification read when the sensor was opened: family, firmware text and "
             "version, hardware type and description, serial number, pixel count and "
             "calibration header.")
        .def("params", &PySensor::Params, py::arg("source") = "ram",
             "The parameter set from 'ram' or 'eeprom', every field brought into its range as "
             "the window shows and saves it: a dict with the parameter file's keys.")
        .def("set_params", &PySensor::SetParams, py::arg("params"), py::arg("to") = "ram",
             py::arg("verify") = true, py::arg("strict") = false,
             "Sends a parameter set (a dict; keys it leaves out keep the sensor's values) to "
             "'ram' or 'eeprom'. Every key and value is checked before anything is sent "
             "(UsageError, naming the nearest key for a misspelt one). Values given that the "
             "window would not send are corrected as kvor-cli params set does; strict refuses "
             "such a set instead (FileError, nothing sent). Returns the corrections as (key, "
             "given, sent). verify: read back; VerifyError lists (key, sent, read) in "
             "`differences` for every field the sensor did not keep.")
        .def("load_params", &PySensor::LoadParams, py::arg("path"), py::arg("to") = "ram",
             py::arg("verify") = true, py::arg("strict") = false,
             "kvor-cli params set: sends the parameter file at path as set_params does. A file "
             "that is not valid, or has a misspelt key, sends nothing (FileError).")
        .def("save_params", &PySensor::SaveParams, py::arg("path"), py::arg("source") = "ram",
             "kvor-cli params get -o: the set from 'ram' or 'eeprom' as the parameter file the "
             "window saves.")
        .def("teach", &PySensor::Teach, py::arg("value") = py::none(),
             "Without value the sensor takes its measured position as the teach value; with "
             "one (0...65535) that value goes into RAM, the rest of the set unchanged. "
             "Returns the teach value.")
        .def("reset", &PySensor::Reset, "Resets the held maximum and minimum.")
        .def("baud", &PySensor::Baud, py::arg("baud"),
             "Changes the sensor's baud rate (9600 ... 115200); on a serial port the port "
             "follows.")
        .def("hardware_info_file", &PySensor::HardwareInfoFile, py::arg("path"),
             "Writes the window's hardware info file (access word from "
             "MX-Scope-Service.ini in the program folder).")
        .def("read_calibration", &PySensor::ReadCalibration, py::arg("path") = py::none(),
             "Reads the calibration header from the extended flash; with path also writes it "
             "as the [HEADER] part of a calibration file (the sensor does not give its "
             "lookup table back).")
        .def("write_calibration", &PySensor::WriteCalibration, py::arg("path"),
             py::arg("header") = true, py::arg("table") = true,
             "Writes the calibration file at path into the extended flash with the window's "
             "flash sequences: with header and table (the default) every part the file has; "
             "header=False: only its table; table=False: only its header (the part must be "
             "there, else FileError). The whole file is checked first; a failed step is named "
             "(SensorError); the header is read back (VerifyError when it differs). Returns "
             "the header read back.")
        .def("measure", &PySensor::Measure, py::arg("count") = py::none(),
             py::arg("duration") = py::none(),
             "Polls back to back until count rows or duration seconds (without either: until "
             "Ctrl-C, which then ends the run and keeps its rows). A numpy structured array, "
             "one row a poll: time (datetime64[ns], UTC), value_px, value_mm, edge_left, "
             "edge_right, edges, max_px, min_px, max_mm, min_mm, temperature_c, input1, "
             "input2, in_tolerance. A failed poll raises with the rows so far in `rows`.")
        .def(
            "stream",
            [](PySensor& s, std::optional<long long> count, std::optional<double> duration) {
                // Checked here and not in Next(), so the error comes from the stream() call itself
                // and not from the first step of the loop. Without the check a count of 0 would
                // look like a stream that ended normally.
                if (count && *count < 1)
                    kvor::python::Raise(
                        kvor::cli::kExitUsage,
                        "count: not a number of rows from 1 up: '" + std::to_string(*count) + "'");
                // Unlike measure(), which refuses count and duration together, a stream takes
                // both. keep_alive ties the Sensor (argument 1) to the returned stream (0): in a
                // loop over a stream whose Sensor has no other name, the reference inside the
                // stream would otherwise dangle.
                return FrameStream(s, count, duration);
            },
            py::arg("count") = py::none(), py::arg("duration") = py::none(), py::keep_alive<0, 1>(),
            "An iterator of Frame, one poll each, until count frames or duration seconds, or "
            "for ever; leave the loop to stop. Ctrl-C raises KeyboardInterrupt from the "
            "wait; the sensor stays usable.")
        .def("video", &PySensor::Video,
             "One video signal: a numpy structured array of its 256 samples with sample, "
             "pixel (position), value and threshold (the parameter set's video threshold).");
}

#include "python/PySensor.h"

#include <pybind11/numpy.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <mutex>
#include <cmath>

#include "calib/CalibrationControls.h"
#include "connection/ConnectionControls.h"
#include "core/Ini.h"
#include "measure/Acquisition.h"
#include "params/ParameterFile.h"
#include "python/Errors.h"
#include "python/Params.h"
#include "services/Requests.h"

namespace py = pybind11;

namespace kvor::python {

namespace {

using measure::MemoryTarget;

// How often a wait on the sensor looks for Ctrl-C.
constexpr int kSignalCheckMs = 50;

// Python's main thread, where its signal handlers run (set when the module is imported).
unsigned long mainThread = 0;

// The Qt channels need an application object; each sensor thread has its own event
// dispatcher. The application object is made once and kept for the process; Qt's own locale
// set-up is undone, so numbers read and write as Python left them.
void EnsureQt() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "kvor";
        static char* argv[] = {name, nullptr};
        const char* current = std::setlocale(LC_ALL, nullptr);
        const std::string saved = current != nullptr ? current : "C";
        new QCoreApplication(argc, argv);
        std::setlocale(LC_ALL, saved.c_str());
    }
}

long long NowNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// While the GIL is released for a wait, Python cannot run its Ctrl-C handler. The caller's
// wait looks every few milliseconds instead: it takes the GIL briefly and lets Python run its
// pending signal handlers. When one raises (KeyboardInterrupt), the sensor thread is told to
// give up its wait (a flash sequence still runs to its end) and the exception is raised once
// the call has returned.
class Interruptible {
  public:
    // With the GIL, on the calling thread. Python runs signal handlers on its main thread
    // only; a wait on another thread does not need to take the GIL for nothing.
    Interruptible() : polling_(PyThread_get_thread_ident() == mainThread) {}
    ~Interruptible() {
        Py_XDECREF(type_);
        Py_XDECREF(value_);
        Py_XDECREF(traceback_);
    }
    Interruptible(const Interruptible&) = delete;
    Interruptible& operator=(const Interruptible&) = delete;

    // Any thread: the sensor thread's loops ask it between polls.
    bool Interrupted() const { return interrupted_; }
    // Without the GIL, on the calling thread: true when a signal handler raised just now.
    bool CheckSignals() {
        if (!polling_ || interrupted_) return false;
        const PyGILState_STATE gil = PyGILState_Ensure();
        if (PyErr_CheckSignals() != 0) {
            PyErr_Fetch(&type_, &value_, &traceback_);
            interrupted_ = true;
        }
        PyGILState_Release(gil);
        return interrupted_;
    }
    // With the GIL: raises what the signal handler raised, if it did.
    void RaiseIfInterrupted() {
        if (type_ == nullptr) return;
        PyErr_Restore(type_, value_, traceback_);
        type_ = value_ = traceback_ = nullptr;
        throw py::error_already_set();
    }
    // With the GIL: forgets a KeyboardInterrupt (it ended the call as asked); anything else a
    // handler raised is raised.
    void EndOnKeyboardInterrupt() {
        if (type_ != nullptr && PyErr_GivenExceptionMatches(type_, PyExc_KeyboardInterrupt)) {
            Py_CLEAR(type_);
            Py_CLEAR(value_);
            Py_CLEAR(traceback_);
        }
        RaiseIfInterrupted();
    }

  private:
    const bool polling_;
    std::atomic<bool> interrupted_{false};
    PyObject* type_ = nullptr;
    PyObject* value_ = nullptr;
    PyObject* traceback_ = nullptr;
};

namespace {

MemoryTarget Memory(const std::string& name, const char* argument) {
    if (name == "ram") return MemoryTarget::Ram;
    if (name == "eeprom") return MemoryTarget::Eeprom;
    Raise(cli::kExitUsage, std::string(argument) + ": 'ram' or 'eeprom', not '" + name + "'");
}

}  // namespace

void InitSensors() {
    mainThread =
        py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
}

// Runs f(sensor, watch) on the sensor thread, without the GIL and interruptible by Ctrl-C;
// raises what went wrong.
template <class F>
void PySensor::Run(F&& f) {
    Interruptible watch;
    const int code = Call(watch, [&](cli::Sensor& s) { return f(s, watch); });
    watch.RaiseIfInterrupted();
    if (code != cli::kExitOk) Raise(code, sensor_->Error());
}

PySensor::PySensor(const cli::Target& target, double timeoutSeconds, const QString& programDir)
    : target_(target) {
    EnsureQt();
    thread_ = std::make_unique<platform::QtSensorThread>();
    // Python's Ctrl-C reaches the sensor through Cancel, on its thread, not through kvor-cli's
    // signal handling.
    thread_->Run([&] {
        context_ = new QObject;
        sensor_.emplace(target, timeoutSeconds, false, programDir, false);
    });
    try {
        Run([](cli::Sensor& s, Interruptible&) -> int { return s.Open(); });
    } catch (...) {
        Close();
        throw;
    }
}

PySensor::~PySensor() { Close(); }

void PySensor::Close() {
    if (!thread_) return;
    {
        // A call on another Python thread ends first; it may need the GIL to return.
        std::unique_lock<std::mutex> one(calls_, std::defer_lock);
        if (!one.try_lock()) {
            py::gil_scoped_release release;
            one.lock();
        }
        thread_->Run([this] {
            reader_.reset();
            sensor_.reset();
            delete context_;
            context_ = nullptr;
        });
    }
    thread_.reset();
}

int PySensor::Call(Interruptible& watch, const std::function<int(cli::Sensor&)>& f) {
    cli::Sensor& sensor = Open();
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    int code = cli::kExitOk;
    py::gil_scoped_release release;
    std::lock_guard one(calls_);
    if (!sensor_) return sensor.Fail(cli::kExitUsage, "the sensor " + target_.Name() + " is closed");
    thread_->Post([&] {
        sensor.Sys().run.stopRequest = 0;  // an earlier interrupt is over
        sensor.Sys().conn.cancelConnect = false;
        int c;
        try {
            c = f(sensor);
        } catch (const std::exception& e) {
            c = sensor.Fail(cli::kExitFailure, e.what());
        }
        std::lock_guard lock(m);
        code = c;
        done = true;
        cv.notify_one();
    });
    std::unique_lock lock(m);
    while (!cv.wait_for(lock, std::chrono::milliseconds(kSignalCheckMs), [&] { return done; })) {
        lock.unlock();
        if (watch.CheckSignals()) Cancel();
        lock.lock();
    }
    return code;
}

void PySensor::Cancel() {
    cli::Sensor* sensor = &*sensor_;
    // Runs on the sensor thread, inside the wait it ends.
    QMetaObject::invokeMethod(
        context_, [sensor] { sensor->Cancel(); }, Qt::QueuedConnection);
}

std::unique_ptr<PySensor> PySensor::Tcp(const std::string& host, int port, double timeout) {
    if (port < 1 || port > 65535)
        Raise(cli::kExitUsage, "not a port number from 1 to 65535: '" + std::to_string(port) + "'");
    if (!(timeout > 0) || timeout > 3600)
        Raise(cli::kExitUsage, "timeout: not a number of seconds above 0");
    std::string error;
    const auto target = cli::ParseTcpTarget(host + ":" + std::to_string(port), error);
    if (!target || host.find(':') != std::string::npos)
        Raise(cli::kExitUsage, "not a host name or address: '" + host + "'");
    return std::make_unique<PySensor>(*target, timeout, QDir::currentPath());
}

std::unique_ptr<PySensor> PySensor::Serial(const std::string& device, int baud) {
    std::string error;
    auto target = cli::ParseSerialTarget(device, error);
    if (!target) Raise(cli::kExitUsage, error);
    if (!cli::BaudIndexOf(baud))
        Raise(cli::kExitUsage,
              "baud: not one of 9600, 19200, 38400, 57600, 115200: '" + std::to_string(baud) + "'");
    target->baud = baud;
    return std::make_unique<PySensor>(*target, 4.0, QDir::currentPath());
}

std::unique_ptr<PySensor> PySensor::FromSettings(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (!info.isFile() || !info.isReadable())
        Raise(cli::kExitFile, "cannot read the settings file " + path);
    const auto target = cli::TargetOfSettings(core::ReadSettingsFile(path, core::SettingsFile{}));
    if (!target) Raise(cli::kExitFile, "the settings file " + path + " names no sensor");
    // Its folder is the program folder: COMn links and the service file are looked for there.
    return std::make_unique<PySensor>(*target, 4.0, info.absolutePath());
}

cli::Sensor& PySensor::Open() {
    if (!sensor_) Raise(cli::kExitUsage, "the sensor " + target_.Name() + " is closed");
    return *sensor_;
}

Identity PySensor::Identify() { return IdentityOf(Open().Sys(), Name()); }

py::dict PySensor::Params(const std::string& source) {
    const MemoryTarget from = Memory(source, "source");
    cli::Sensor& sensor = Open();
    Run([&](cli::Sensor& s, Interruptible&) -> int {
        return cli::ReadCorrectedParameterSet(s, from);
    });
    return ParamsDict(sensor.Sys().params);
}

py::list PySensor::SetParams(const py::handle& params, const std::string& to, bool verify,
                            bool strict) {
    const MemoryTarget memory = Memory(to, "to");
    core::IniFile ini;
    ParamsIni(params, "set_params", false, ini);
    return Send(ini, memory, verify, strict);
}

py::list PySensor::Send(const core::IniFile& ini, MemoryTarget memory, bool verify, bool strict) {
    cli::ParameterSend send;
    Interruptible watch;
    const int code = Call(watch, [&](cli::Sensor& s) {
        return cli::SendParameterItems(s, ini, memory, verify, strict, send);
    });
    watch.RaiseIfInterrupted();
    py::list corrected;
    for (const auto& c : send.corrections) corrected.append(py::make_tuple(c.key, c.given, c.sent));
    if (code == cli::kExitMismatch) {
        py::list listed;
        for (const auto& d : send.differences) listed.append(py::make_tuple(d.key, d.sent, d.read));
        py::dict attributes;
        attributes["differences"] = listed;
        attributes["corrected"] = corrected;
        Raise(code, sensor_->Error(), attributes);
    }
    if (code != cli::kExitOk) Raise(code, sensor_->Error());
    return corrected;
}

py::list PySensor::LoadParams(const std::string& path, const std::string& to, bool verify,
                              bool strict) {
    const MemoryTarget memory = Memory(to, "to");
    // The file is read once and checked before anything reaches the sensor, as params set does.
    core::IniFile ini;
    params::ParameterSet probe;
    const auto checked = params::LoadParameterFile(path, ini, probe);
    if (const std::string problem = cli::ParameterFileProblem(checked, ini); !problem.empty())
        Raise(cli::kExitFile, path + ": " + problem);
    return Send(ini, memory, verify, strict);
}

void PySensor::SaveParams(const std::string& path, const std::string& source) {
    const MemoryTarget from = Memory(source, "source");
    cli::Sensor& sensor = Open();
    Run([&](cli::Sensor& s, Interruptible&) -> int {
        return cli::ReadCorrectedParameterSet(s, from);
    });
    if (!params::WriteParameterFile(sensor.Sys().params, path))
        Raise(cli::kExitFile, "cannot write the parameter file " + path);
}

int PySensor::Teach(std::optional<long long> value) {
    if (value && (*value < 0 || *value > 65535))
        Raise(cli::kExitUsage,
              "teach: not a value from 0 to 65535: '" + std::to_string(*value) + "'");
    cli::Sensor& sensor = Open();
    const std::optional<int> v =
        value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
    Run([&](cli::Sensor& s, Interruptible&) -> int { return cli::TeachSensor(s, v); });
    return sensor.Sys().params[params::kTeachValue];
}

void PySensor::Reset() {
    Run([](cli::Sensor& s, Interruptible&) -> int {
        return services::ResetOutputs(s.Session()) != 0 ? s.FailExchange("reset") : cli::kExitOk;
    });
}

void PySensor::Baud(long long baud) {
    const std::optional<int> index =
        baud > 0 && baud <= 115200 ? cli::BaudIndexOf(static_cast<int>(baud)) : std::nullopt;
    if (!index)
        Raise(cli::kExitUsage,
              "baud: not one of 9600, 19200, 38400, 57600, 115200: '" + std::to_string(baud) + "'");
    Run([&](cli::Sensor& s, Interruptible&) -> int {
        return connection::ChangeBaudRate(s.Session(), static_cast<std::uint16_t>(*index)) != 1
                   ? s.FailExchange("changing the baud rate")
                   : cli::kExitOk;
    });
}

void PySensor::HardwareInfoFile(const std::string& path) {
    Run([&](cli::Sensor& s, Interruptible& watch) -> int {
        return cli::WriteHardwareInfo(s, path, [&watch] { return watch.Interrupted(); });
    });
}

Calibration PySensor::ReadCalibration(const std::optional<std::string>& path) {
    cli::Sensor& sensor = Open();
    // The read of the page's Read XFLASH button.
    Run([](cli::Sensor& s, Interruptible&) -> int {
        return calib::ReadCalibrationRecord(s.Session()) != 1
                   ? s.FailExchange("reading the calibration header")
                   : cli::kExitOk;
    });
    Calibration c = CalibrationOf(sensor.Sys().calib);
    if (path && !core::WriteFileWhole(*path, c.text))
        Raise(cli::kExitFile, "cannot write the calibration file " + *path);
    return c;
}

Calibration PySensor::WriteCalibration(const std::string& path, bool header, bool table) {
    if (!header && !table)
        Raise(cli::kExitUsage, "write_calibration: the header, the table or both");
    // Both: every part the file has, as kvor-cli calib write without --header or --table.
    const bool both = header && table;
    cli::CalibrationWrite w;
    std::string error;
    if (int code = cli::PrepareCalibrationWrite(path, header && !both, table && !both, w, error))
        Raise(code, error);
    cli::Sensor& sensor = Open();
    const std::string note = cli::CalibrationNote(sensor.Sys(), w);
    if (!note.empty() && PyErr_WarnEx(PyExc_UserWarning, note.c_str(), 1) != 0)
        throw py::error_already_set();
    cli::CalibrationWritten written;
    Run([&](cli::Sensor& s, Interruptible& watch) -> int {
        return cli::WriteCalibration(
            s, w, [&watch] { return watch.Interrupted(); }, written);
    });
    return CalibrationOf(sensor.Sys().calib);
}

py::object PySensor::Measure(std::optional<long long> count, std::optional<double> duration) {
    if (count && duration) Raise(cli::kExitUsage, "measure: count or duration, not both");
    if (count && *count < 1)
        Raise(cli::kExitUsage,
              "count: not a number of rows from 1 up: '" + std::to_string(*count) + "'");
    if (duration && !(*duration > 0 && std::isfinite(*duration)))
        Raise(cli::kExitUsage, "duration: not a number of seconds above 0");
    cli::Sensor& sensor = Open();
    struct Poll {
        measure::MeasurementFrame frame;
        long long timeNs;
    };
    std::vector<Poll> polls;
    if (count) polls.reserve(static_cast<std::size_t>(std::min(*count, 1LL << 20)));
    Interruptible watch;
    const int code = Call(watch, [&](cli::Sensor& sensor) {
        auto& s = sensor.Session();
        int code = cli::ReadParameterSetForFrames(sensor);
        const double start = s.pump.Now();
        while (code == cli::kExitOk && !watch.Interrupted() &&
               !(count && static_cast<long long>(polls.size()) >= *count) &&
               !(duration && s.pump.Now() - start >= *duration)) {
            if (services::RequestMeasurement(s) < 0) {
                if (watch.Interrupted()) break;
                code = sensor.FailExchange("measurement after " + std::to_string(polls.size()) +
                                           " rows");
                break;
            }
            polls.push_back({s.sys.frame, NowNs()});
        }
        return code;
    });
    // Without a count or a duration Ctrl-C is the end of the run, and its rows are kept.
    if (!count && !duration)
        watch.EndOnKeyboardInterrupt();
    else
        watch.RaiseIfInterrupted();
    std::vector<Frame> frames;
    frames.reserve(polls.size());
    cli::FrameReader reader(sensor.Sys());
    for (const Poll& p : polls) frames.push_back(FrameOf(p.frame, p.timeNs, reader));
    py::object rows = FrameArray(frames);
    if (code != cli::kExitOk) {
        // The rows read before the failure go with the exception.
        py::dict attributes;
        attributes["rows"] = rows;
        Raise(code, sensor.Error(), attributes);
    }
    return rows;
}

void PySensor::StartFrames() {
    Run([](cli::Sensor& s, Interruptible&) -> int { return cli::ReadParameterSetForFrames(s); });
    reader_.emplace(sensor_->Sys());
}

std::optional<Frame> PySensor::NextFrame() {
    cli::Sensor& sensor = Open();
    if (!reader_) StartFrames();
    long long timeNs = 0;
    Run([&](cli::Sensor& s, Interruptible& watch) -> int {
        if (services::RequestMeasurement(s.Session()) < 0)
            return watch.Interrupted() ? cli::kExitOk : s.FailExchange("measurement");
        timeNs = NowNs();
        return cli::kExitOk;
    });
    return FrameOf(sensor.Sys().frame, timeNs, *reader_);
}

py::object PySensor::Video() {
    cli::Sensor& sensor = Open();
    Run([](cli::Sensor& s, Interruptible&) -> int {
        int code = cli::ReadParameterSetForFrames(s);
        if (code == cli::kExitOk && !measure::RequestVideo(s.Session()))
            code = s.FailExchange("video signal");
        return code;
    });
    return VideoArray(sensor.Sys());
}

}  // namespace kvor::python

#pragma once
// One sensor for Python: kvor-cli's session on a sensor thread of its own, opened and
// identified on construction. Every call runs its steps there while the calling thread waits
// without the GIL; any Python thread may call, one call at a time.
#include <pybind11/pybind11.h>

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <functional>
#include <memory>
#include <mutex>

#include "cli/Operations.h"
#include "cli/Sensor.h"
#include "core/Utf8.h"
#include "platform/QtSensorThread.h"
#include "python/Records.h"

namespace kvor::python {

class Interruptible;

// With the GIL, when the module is imported.
void InitSensors();

class PySensor {
  public:
    PySensor(const cli::Target& target, double timeoutSeconds, const QString& programDir);
    ~PySensor();
    PySensor(const PySensor&) = delete;
    PySensor& operator=(const PySensor&) = delete;

    static std::unique_ptr<PySensor> Tcp(const std::string& host, int port, double timeout);
    static std::unique_ptr<PySensor> Serial(const std::string& device, int baud);
    static std::unique_ptr<PySensor> FromSettings(const std::string& path);

    void Close();
    bool Closed() const { return !sensor_; }
    // The target's name as Python shows it: a name from a settings file that is not UTF-8 is
    // read as Latin-1.
    std::string Name() const { return core::Utf8OrLatin1(target_.Name()); }

    Identity Identify();
    pybind11::dict Params(const std::string& source);
    // Both return the fields corrected before sending: (key, given, sent).
    pybind11::list SetParams(const pybind11::handle& params, const std::string& to, bool verify,
                             bool strict);
    pybind11::list LoadParams(const std::string& path, const std::string& to, bool verify,
                              bool strict);
    void SaveParams(const std::string& path, const std::string& source);
    int Teach(std::optional<long long> value);
    void Reset();
    void Baud(long long baud);
    void HardwareInfoFile(const std::string& path);
    Calibration ReadCalibration(const std::optional<std::string>& path);
    Calibration WriteCalibration(const std::string& path, bool header, bool table);

    pybind11::object Measure(std::optional<long long> count, std::optional<double> duration);
    pybind11::object Video();

    // stream(): the parameter set read once, then one poll a call.
    void StartFrames();
    // The next frame; false at the end of a count or duration.
    std::optional<Frame> NextFrame();

  private:
    cli::Sensor& Open();  // the open sensor, else UsageError
    [[noreturn]] void Fail(int code);
    // With the GIL: runs f on the sensor thread and returns its exit code; the GIL is released
    // meanwhile, and Ctrl-C (seen by watch) ends the sensor's wait.
    int Call(Interruptible& watch, const std::function<int(cli::Sensor&)>& f);
    template <class F>
    void Run(F&& f);
    void Cancel();  // ends the wait of the running call (not a flash sequence)
    pybind11::list Send(const core::IniFile& ini, measure::MemoryTarget memory, bool verify,
                        bool strict);

    cli::Target target_;
    std::unique_ptr<platform::QtSensorThread> thread_;
    QObject* context_ = nullptr;  // lives on the sensor thread: Cancel runs there
    std::optional<cli::Sensor> sensor_;  // made, used and destroyed on the sensor thread
    std::mutex calls_;                   // one call at a time
    std::optional<cli::FrameReader> reader_;  // stream()'s
};

}  // namespace kvor::python

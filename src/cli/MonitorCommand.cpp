// monitor.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/Monitor.h"
#include "cli/MonitorMessages.h"
#include "cli/MonitorOptions.h"
#include "cli/MqttPublisher.h"
#include "cli/Operations.h"
#include "cli/PollShares.h"
#include "cli/Sensor.h"
#include "platform/QtEventPump.h"
#include "platform/QtSensorThread.h"
#include "services/Requests.h"

namespace kvor::cli {

namespace {

// Runs one worker per target, each on its own thread, while the calling thread sits in an event
// loop until all of them have finished. RunMonitor checks the options, password and files and
// probes the broker before any worker exists. A worker then repeats open, attach and poll, and
// keeps its publisher through a lost link so that waiting messages and topics carry on. The
// workers share one Monitor for the log, the claimed serial numbers and the poll shares. A stop
// request sets every worker's flag and cancels its sensor; the undelivered counts, read once all
// have finished, decide the exit code.
constexpr const char* kPasswordVariable = "KVOR_MQTT_PASSWORD";
// Seconds between attempts to reach the broker again.
constexpr double kBrokerRetry = 1.0;

// Wall-clock time for the messages. Waits and intervals use the pump's clock instead, as the
// system time can jump when it is set.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// %g leaves out trailing zeros: 3.0 gives "3" and 0.5 gives "0.5".
std::string SecondsText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

// "1 message", "2 messages".
std::string Messages(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " message" : " messages");
}

// A reason that more of the line follows: its own full stop would end the line in the middle.
std::string Clause(std::string reason) {
    // The empty test comes first because back() on an empty string is undefined.
    if (!reason.empty() && reason.back() == '.') reason.pop_back();
    return reason;
}

// What the sensors share: the options, the log and the serial numbers in use.
class Monitor {
  public:
    Monitor(const Options& o, MonitorOptions m, BrokerSettings b, QString dir)
        : options(o), mo(std::move(m)), broker(std::move(b)), programDir(std::move(dir)) {}
    // A reference, not a copy: the caller's options must outlive the monitor and its workers,
    // which read them again at every attempt to open a sensor.
    const Options& options;
    const MonitorOptions mo;
    const BrokerSettings broker;
    const QString programDir;
    PollShares shares;  // the cores, evenly between the sensors when they are short

    void Log(const std::string& line) {
        // The workers and main's thread log here, so the lock keeps their lines whole and in turn.
        std::lock_guard lock(logMutex_);
        std::fprintf(stderr, "kvor-cli: monitor: %s\n", Printable(line).c_str());
        std::fflush(stderr);
    }
    // Two sensors with one serial number would write into each other's topics.
    bool ClaimSerial(int serial, const std::string& target, std::string& holder) {
        std::lock_guard lock(serialMutex_);
        // emplace leaves an existing entry alone, so holder is whoever claimed first. If A holds
        // 1001 and B asks for it, added is false, holder becomes A and B is refused; A asking
        // again is granted.
        const auto [it, added] = serials_.emplace(serial, target);
        holder = it->second;
        return added || it->second == target;
    }
    // Frees the number only for the target that holds it, so a worker cannot end another's claim.
    // A number nobody holds changes nothing.
    void ReleaseSerial(int serial, const std::string& target) {
        std::lock_guard lock(serialMutex_);
        if (auto it = serials_.find(serial); it != serials_.end() && it->second == target)
            serials_.erase(it);
    }

  private:
    std::mutex logMutex_, serialMutex_;
    std::map<int, std::string> serials_;
};

// One sensor: connects, identifies, polls and publishes on its own thread; a sensor that
// stops answering is reached again every --retry seconds without touching the others.
class SensorWorker {
  public:
    // name_ is taken from target_, not from t, which has been moved from by then. This relies on
    // target_ being declared before name_.
    SensorWorker(Monitor& m, Target t) : m_(m), target_(std::move(t)), name_(target_.Name()) {}
    ~SensorWorker() { thread_.Stop(); }

    // The worker's whole life is one posted task. finished_ is set after Run has returned, so the
    // last flush is over and both counts are final by then.
    void Start() {
        thread_.Post([this] {
            Run();
            finished_ = true;
        });
    }
    // From main's thread: the running wait gives up, the loop ends and says goodbye.
    void Stop() {
        // Set before the cancel is posted, so that a measurement failing because of the cancel is
        // taken for a stop and not for a lost sensor.
        stop_ = true;
        // sensor_ is made and reset on the worker's thread, so it is tested and cancelled there
        // too. It is null between attempts.
        thread_.Post([this] {
            if (sensor_) sensor_->Cancel();
        });
    }
    // The two counts below are complete once this is true.
    bool Finished() const { return finished_; }
    std::size_t Undelivered() const { return undelivered_; }
    std::size_t Dropped() const { return dropped_; }

  private:
    void Run();
    int OpenSensor();
    int Attach(std::string& why);
    void PollUntilLost();
    void PublishValues(IntervalStats& stats);
    void Lost(const std::string& kind, const std::string& reason);
    void EndPublisher(const std::string& event, const std::string& reason);
    void Event(const std::string& kind, const std::string& reason) {
        // Everything is captured by value because the payload may be made long after this call.
        // The time is thus that of the event, while dropped is known only at hand-out. pub_ must
        // be set.
        pub_->Publish("events", [kind, reason, target = name_, time = NowMs()](long long dropped) {
            return EventJson(kind, reason, target, time, dropped);
        });
    }

    Monitor& m_;
    const Target target_;
    const std::string name_;
    // Cross between threads: main's thread sets stop_ for the worker, and the worker sets
    // finished_ for main's thread.
    std::atomic<bool> stop_{false}, finished_{false};
    std::unique_ptr<Sensor> sensor_;
    // Outlives sensor_: it stays through a lost link and goes only when another serial number
    // answers or Run ends.
    std::unique_ptr<MqttPublisher> pub_;
    // The number claimed for pub_, or -1 while there is no publisher.
    int serial_ = -1;
    // The last seq of each serial number attached here: seq counts per sensor for the whole
    // run, and a sensor seen before comes back as reconnected.
    std::map<int, long long> seqs_;
    // Sums, since a worker whose sensor is replaced ends more than one publisher.
    std::atomic<std::size_t> undelivered_{0}, dropped_{0};
    // The reason logged last for a failed attempt; empty means that the next failure is logged
    // whatever it says.
    std::string lastFailure_;
    // Last: destroyed first, so that the thread has ended before what it uses goes.
    platform::QtSensorThread thread_;
};

// Each turn makes a new Sensor, attaches it and polls until it is lost or a stop comes, then
// pauses. The publisher is left alone between turns, so messages still waiting for the broker are
// kept.
void SensorWorker::Run() {
    platform::QtEventPump pump;  // for the pause between attempts
    while (!stop_) {
        std::string why;
        int code = OpenSensor();
        if (code == kExitOk)
            code = Attach(why);
        else
            why = sensor_->Error();
        if (code == kExitOk) {
            // A failure after a good connection is news again, even with the same words as before.
            lastFailure_.clear();
            PollUntilLost();
        } else if (!stop_ && why != lastFailure_) {
            // Said once per reason, not at every attempt.
            m_.Log(name_ + ": " + Clause(why) + "; trying again every " + SecondsText(m_.mo.retry) +
                   " s");
            lastFailure_ = why;
        }
        sensor_.reset();
        // WaitUntil may return before its time, so the loop checks the clock again; a stop ends
        // the pause early. With retry 3 and the clock at 100, the next attempt starts at 103.
        const double until = pump.Now() + m_.mo.retry;
        while (!stop_ && pump.Now() < until) pump.WaitUntil(until);
    }
    // Null when no sensor was ever attached. The empty event means that an ordinary end publishes
    // the offline status alone.
    if (pub_) EndPublisher({}, {});
}

// sensor_ is set even when this fails, as Run then reads the reason from it. The sensor counts as
// open only when its parameter set has been read too, before PollUntilLost builds its FrameReader.
int SensorWorker::OpenSensor() {
    sensor_ = std::make_unique<Sensor>(target_, m_.options.timeout, m_.options.verbose,
                                       m_.programDir, false);
    int code = sensor_->Open();
    if (code == kExitOk) code = ReadParameterSetForFrames(*sensor_);
    return code;
}

// Needs pub_. The event and the offline status are queued before Finish, so that its wait covers
// them as well. The serial number is released last, after the publisher is gone: otherwise another
// worker could claim it and write to the same topics while this one is still sending.
void SensorWorker::EndPublisher(const std::string& event, const std::string& reason) {
    if (!event.empty()) Event(event, reason);
    pub_->SetRetained("status", "offline");
    const std::size_t left = pub_->Finish(m_.mo.flushTimeout);
    if (left > 0)
        m_.Log(name_ + ": " + Messages(left) + " to " + pub_->TopicBase() +
               (left == 1 ? " was" : " were") + " not delivered within " +
               SecondsText(m_.mo.flushTimeout) + " s");
    undelivered_ += left;
    // The last drops have no message after them to tell of them.
    const auto dropped = static_cast<std::size_t>(pub_->DroppedTotal());
    if (dropped > 0)
        m_.Log(name_ + ": " + Messages(dropped) + " to " + pub_->TopicBase() +
               (dropped == 1 ? " was" : " were") + " dropped while the buffer was full");
    dropped_ += dropped;
    pub_.reset();
    m_.ReleaseSerial(serial_, name_);
    serial_ = -1;
}

// Decides what becomes of the publisher. The same serial number keeps it, with its waiting
// messages; a different one ends it and starts another; with none, one is made once the number is
// claimed. A refused claim leaves pub_ null, so Run tries again later and succeeds once the holder
// has let go.
int SensorWorker::Attach(std::string& why) {
    const core::System& sys = sensor_->Sys();
    const int serial = sys.hw.SerialNumber();
    if (pub_ && serial != serial_) {
        // Another sensor answers at this address now: the old one's topics say so and end.
        m_.Log(name_ + ": serial number " + std::to_string(serial_) + " was replaced by " +
               std::to_string(serial));
        EndPublisher("sensor error", "replaced by serial number " + std::to_string(serial));
    }
    if (!pub_) {
        std::string holder;
        if (!m_.ClaimSerial(serial, name_, holder)) {
            why = "serial number " + std::to_string(serial) + " is monitored already at " + holder;
            return kExitSensor;
        }
        serial_ = serial;
        pub_ = std::make_unique<MqttPublisher>(
            m_.broker, m_.mo.topic + "/" + std::to_string(serial),
            [this](const std::string& line) { m_.Log(name_ + ": " + line); });
    }
    std::string info = "{";
    // At the first field info is just "{", of size 1, so no comma is put before it. The values are
    // JSON already and are not quoted again.
    for (const auto& [name, json] : IdentityFields(sys))
        info += (info.size() > 1 ? ", " : "") + JsonString(name) + ": " + json;
    info += ", \"target\": " + JsonString(name_) + "}";
    pub_->SetRetained("info", std::move(info));
    // Set at each attach, so it also replaces the "lost" left by a broken link.
    pub_->SetRetained("status", "online");
    // emplace keeps an existing count. If 1001 is swapped for 1002 and later returns, its seq goes
    // on where it stopped and it is announced as reconnected; a new number starts at 0, so its
    // first message has seq 1.
    const bool again = !seqs_.emplace(serial, 0).second;
    if (again) Event("reconnected", "");
    m_.Log(name_ + ": " + (again ? "online again" : "online") + ", serial number " +
           std::to_string(serial) + ", publishing to " + pub_->TopicBase());
    return kExitOk;
}

// stats is copied into the closure, since it is cleared right below while the payload may be made
// much later. seq is used up here, so a message dropped while waiting leaves a gap in the numbers.
void SensorWorker::PublishValues(IntervalStats& stats) {
    const long long seq = ++seqs_[serial_];
    pub_->Publish("values", [stats, seq, time = NowMs()](long long dropped) {
        return stats.ValuesJson(seq, time, dropped);
    });
    stats.Clear();
}

// Returns when the sensor is lost or a stop is asked for. Needs an open sensor and, from Attach, a
// publisher and serial_.
void SensorWorker::PollUntilLost() {
    auto& s = sensor_->Session();
    FrameReader reader(s.sys);
    IntervalStats stats;
    PollShares::Member share(m_.shares);
    const double interval = m_.mo.interval;
    double due = s.pump.Now() + interval;
    while (!stop_) {
        if (services::RequestMeasurement(s) < 0) {
            // Stop cancels the running exchange, so this failure is no loss: the loop ends and the
            // last values go out below.
            if (stop_) break;
            const int code = sensor_->FailExchange("measurement");
            // The polls gathered before the failure go out first, so that the values come before
            // the event that ends them.
            if (stats.Polls() > 0) PublishValues(stats);
            Lost(code == kExitLink ? "link lost" : "sensor error", sensor_->Error());
            return;
        }
        const MeasureRow row = reader.Read(s.sys.frame);
        PollSample p;
        p.valueMm = row.mm.valueMm;
        p.valuePx = row.px.value;
        p.edges = s.sys.frame.edgeCount;
        p.edgeLeft = row.px.edgeLeft;
        p.edgeRight = row.px.edgeRight;
        p.temperature = row.px.temperature;
        // A lamp without a value counts as off.
        p.input1 = row.lamps.lamp1.value_or(false);
        p.input2 = row.lamps.lamp2.value_or(false);
        p.inTolerance = row.px.inTolerance;
        stats.Add(p);
        const double now = s.pump.Now();
        if (interval == 0 || now >= due) {
            PublishValues(stats);
            // Adding to due, not to now, keeps late polls from shifting the rhythm: with interval
            // 1, due 10 and now 10.02, the next is due at 11. At now 12.5 that would be past
            // already, so it moves to 13.5.
            due += interval;
            if (due <= now) due = now + interval;  // a slow poll does not cause a burst
        }
        if (const double pause = share.Polled(now); pause > 0.0) {
            // A plain sleep that a stop does not cut short; the flag is seen at the next turn of
            // the loop. Resumed gets the clock's real time, as a sleep may last longer than asked.
            std::this_thread::sleep_for(std::chrono::duration<double>(pause));
            share.Resumed(s.pump.Now());
        }
    }
    // A stop in the middle of an interval still publishes what was summed up so far.
    if (stats.Polls() > 0) PublishValues(stats);
}

// Leaves pub_ and the claimed serial number in place: the same sensor goes on with them when it
// answers again.
void SensorWorker::Lost(const std::string& kind, const std::string& reason) {
    pub_->SetRetained("status", "lost");
    Event(kind, reason);
    m_.Log(name_ + ": " + kind + ": " + Clause(reason) + "; trying again every " +
           SecondsText(m_.mo.retry) + " s");
    lastFailure_.clear();
}

}  // namespace

// Everything that can be refused is checked before the first worker starts, so an early return has
// no threads to end and no topics to correct.
int RunMonitor(const Options& options, const std::vector<std::string>& args,
               const QString& programDir) {
    MonitorOptions mo;
    if (const std::string error = ParseMonitorOptions(args, mo); !error.empty()) {
        std::fprintf(stderr, "kvor-cli: %s\nTry kvor-cli monitor --help.\n", error.c_str());
        return kExitUsage;
    }
    BrokerSettings broker;
    broker.url = mo.broker;
    broker.ca = mo.ca;
    broker.cert = mo.cert;
    broker.key = mo.key;
    broker.qos = mo.qos;
    broker.buffer = mo.buffer;
    broker.retry = kBrokerRetry;
    std::string why;
    if (!ReadBrokerPassword(mo, std::getenv(kPasswordVariable), broker.password, why)) {
        std::fprintf(stderr, "kvor-cli: monitor: %s\n", why.c_str());
        return kExitFile;
    }
    // The text read is not used. Reading the files now turns a wrong path into an exit at the
    // start with a message that names the file.
    for (const std::string* file : {&mo.ca, &mo.cert, &mo.key}) {
        std::string text;
        if (!file->empty() && !ReadSmallFile(*file, 1 << 20, text, why)) {
            std::fprintf(stderr, "kvor-cli: monitor: cannot read %s: %s\n",
                         Printable(*file).c_str(), why.c_str());
            return kExitFile;
        }
    }
    MqttInit();
    // Declared before the monitor and the workers, so it is destroyed after them: the publishers
    // are gone when MqttCleanup runs. It also covers the early returns below.
    struct Cleanup {
        ~Cleanup() { MqttCleanup(); }
    } cleanup;
    // A stop also ends the probe, so a refusal alone does not tell whether the broker failed;
    // StopRequested is asked again to tell the two apart.
    if (const std::string refused =
            ProbeBroker(broker, options.timeout, [] { return StopRequested(); });
        !refused.empty()) {
        // Stopped before anything was published: nothing is left undone.
        if (StopRequested()) {
            std::fprintf(stderr, "kvor-cli: monitor: ended while connecting to the broker %s\n",
                         broker.url.Text().c_str());
            return kExitOk;
        }
        std::fprintf(stderr, "kvor-cli: monitor: cannot reach the broker %s: %s\n",
                     broker.url.Text().c_str(), Printable(refused).c_str());
        return kExitLink;
    }
    // Declared before workers because each worker keeps a reference to it.
    Monitor monitor(options, mo, broker, programDir);
    monitor.Log(std::to_string(options.targets.size()) +
                (options.targets.size() == 1 ? " sensor" : " sensors") + " to " +
                broker.url.Text() + ", topics " + mo.topic + "/<serial number>/...");
    std::vector<std::unique_ptr<SensorWorker>> workers;
    for (const Target& t : options.targets)
        workers.push_back(std::make_unique<SensorWorker>(monitor, t));
    for (auto& w : workers) w->Start();

    QEventLoop loop;
    auto stopAll = [&] {
        for (auto& w : workers) w->Stop();
    };
    const int hook = AddStopHook(stopAll);
    // Catches a stop that came before the hook was in place. Should stopAll run twice, the flag is
    // set again and a second cancel posted, nothing more.
    if (StopRequested()) stopAll();
    QTimer check;
    // Finishing sends no signal to this thread, so the flags are looked at every 50 ms and the
    // loop ends once every worker has finished.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        for (auto& w : workers)
            if (!w->Finished()) return;
        loop.quit();
    });
    check.start(50);
    loop.exec();
    // The hook refers to workers and loop, so it goes before the workers are cleared.
    RemoveStopHook(hook);
    std::size_t undelivered = 0, dropped = 0;
    // The counts live in the workers and must be read before clear() destroys them.
    for (auto& w : workers) {
        undelivered += w->Undelivered();
        dropped += w->Dropped();
    }
    workers.clear();
    // Drops beyond --buffer are what the buffer promises: they are told, and leave the exit
    // code alone.
    const std::string drops = dropped == 0 ? std::string()
                                           : "; " + Messages(dropped) + " in all" +
                                                 (dropped == 1 ? " was" : " were") +
                                                 " dropped while a buffer was full";
    if (undelivered > 0) {
        monitor.Log("ended; " + Messages(undelivered) + " did not reach the broker" + drops);
        return kExitLink;
    }
    monitor.Log(dropped == 0
                    ? "ended; every message reached the broker"
                    : "ended; every message still waiting at the end reached the broker" + drops);
    return kExitOk;
}

namespace {
// The help repeats the password variable's name, the statuses, the event kinds and the exit codes
// as plain text: a change to them in the code above has to be made here too.
constexpr Command kCommands[] = {
    {"monitor",
     "--mqtt URL [--topic PREFIX] [--interval S] [--qos 0|1] [--buffer N] [--password-file FILE] "
     "[--ca FILE] [--cert FILE --key FILE] [--retry S] [--flush-timeout S]",
     "Watches every sensor given (--tcp, --serial, --targets), each on its own thread in this\n"
     "one process, and publishes to an MQTT broker until Ctrl-C or SIGTERM.\n"
     "  --mqtt URL          mqtt://[USER@]HOST[:PORT] (port 1883), or mqtts://... for TLS\n"
     "                      (port 8883)\n"
     "  --topic PREFIX      the topics' prefix (default kvor)\n"
     "  --interval S        seconds one values message sums up (default 1; 0: one a poll)\n"
     "  --qos 0|1           of the values and events (default 1; status and info always 1)\n"
     "  --buffer N          messages kept per sensor while the broker is away (default 10000)\n"
     "  --password-file F   the broker's password: the file's first line; else the\n"
     "                      environment variable KVOR_MQTT_PASSWORD; never on the command line\n"
     "  --ca FILE           the CA that signed the broker's certificate (default: the system's)\n"
     "  --cert F --key F    a client certificate and its key\n"
     "  --retry S           seconds between attempts to reach a lost sensor (default 3)\n"
     "  --flush-timeout S   seconds the end waits for buffered messages (default 5)\n"
     "Topics, per sensor by its serial number:\n"
     "  PREFIX/SERIAL/status  retained: online, lost (the sensor does not answer) or offline\n"
     "                        (the monitor ended, or died: the broker's last will)\n"
     "  PREFIX/SERIAL/info    retained JSON: the identification and calibration header\n"
     "  PREFIX/SERIAL/values  JSON, one message an interval: seq (1, 2, ... per sensor for\n"
     "                        the whole run), time (UTC), polls, dropped, value_mm and\n"
     "                        value_px with last, min, max and mean, edges, temperature_c,\n"
     "                        inputs and in_tolerance\n"
     "  PREFIX/SERIAL/events  JSON: link lost, reconnected, sensor error, with the reason\n"
     "The sensors are polled back to back; one that stops answering is reached again every\n"
     "--retry seconds, the others go on. While the broker is away the messages wait and go\n"
     "out in order when it is back; beyond --buffer the oldest are dropped and the next\n"
     "message's dropped field counts them. TLS always checks the broker's certificate and\n"
     "name. A broker that cannot be reached at the start ends the run with exit code 3. On\n"
     "SIGINT or SIGTERM every status turns offline and the buffered messages are sent: exit\n"
     "code 0, or 3 when some could not be delivered within --flush-timeout. Progress lines go\n"
     "to standard error.",
     nullptr},
};
}  // namespace

// The span points into a constant array that lasts for the whole run, so callers may keep it.
std::span<const Command> MonitorCommands() { return kCommands; }

}  // namespace kvor::cli

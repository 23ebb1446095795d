#pragma once
// One sensor for kvor-cli: the records, the link, the Qt channels and a status sink that
// prints instead of showing, wired into a session the operations work on.
#include <QString>
#include <string>
#include <string_view>

#include "cli/Cli.h"
#include "core/System.h"
#include "link/Context.h"
#include "link/Link.h"
#include "platform/QtChannelHost.h"
#include "platform/QtEventPump.h"

namespace kvor::cli {

// Where the operations report: the last status text is kept; with --verbose every status
// and log line goes to standard error as it comes.
class Console : public core::StatusSink {
  public:
    explicit Console(bool verbose, std::string prefix = {})
        : verbose_(verbose), prefix_(std::move(prefix)) {}
    void ShowStatus(std::string_view text) override;
    void AppendLog(std::string_view text) override;
    void SetErrorColour(bool) override {}
    void SetStatusTooltip(std::string_view text) override;
    const std::string& LastStatus() const { return last_; }
    // The longer explanation of the last failure to open a channel, if any.
    const std::string& Explanation() const { return explanation_; }

  private:
    bool verbose_;
    std::string prefix_;
    std::string last_;
    std::string explanation_;
};

// A message of the window's connection page as a terminal shows it: without the steps that
// only the window has ("then press CONNECT"), with the time-out that was given, and with
// control bytes escaped.
std::string TerminalText(std::string text, double timeoutSeconds);

class Sensor {
  public:
    // With stopOnSignal, RequestStop (Ctrl-C) cancels the sensor's waits from main's thread;
    // a sensor on a thread of its own leaves that to its owner, who calls Cancel there.
    Sensor(const Target& target, double timeoutSeconds, bool verbose, const QString& programDir,
           bool stopOnSignal = true);
    ~Sensor();
    Sensor(const Sensor&) = delete;
    Sensor& operator=(const Sensor&) = delete;

    // Opens the channel and identifies the sensor: echo, firmware information, family,
    // hardware information, firmware version, calibration header. kExitOk, or the exit code
    // with Error() saying why.
    int Open();

    link::Session& Session() { return session_; }
    core::System& Sys() { return sys_; }
    link::Link& Link() { return link_; }
    const Target& GetTarget() const { return target_; }

    // Gives up the running wait or connect at once (not inside a flash sequence, which always
    // runs to its end); on the thread the sensor lives on.
    void Cancel();

    // The one-line reason of the last failure.
    const std::string& Error() const { return error_; }
    // Notes a failure and returns its code.
    int Fail(int code, std::string message);
    // After a failed operation: the exit code by how the last exchange ended, with the
    // status text and what was being done as the reason.
    int FailExchange(std::string_view what);

  private:
    Target target_;
    double timeout_;
    core::System sys_;
    platform::QtEventPump pump_;
    link::Link link_;
    platform::QtChannelHost host_;
    Console console_;
    link::Session session_;
    std::string error_;
    int stopHook_ = 0;
};

}  // namespace kvor::cli

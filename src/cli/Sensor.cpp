#include "cli/Sensor.h"

#include <QDir>
#include <algorithm>
#include <cstdio>

#include "calib/CalibrationControls.h"
#include "connection/Connect.h"
#include "services/HardwareIdent.h"
#include "services/Xflash.h"

namespace kvor::cli {

namespace {

std::string Chomp(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return std::string(text);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, pos)) {
        out.append(text, pos, at - pos);
        out.append(to);
        pos = at + from.size();
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

// The first bytes of an answer as text, for a message: what a stranger on the port said.
std::string AnswerText(const std::uint8_t* bytes, std::size_t n) {
    constexpr std::size_t kShown = 48;
    std::string text(reinterpret_cast<const char*>(bytes), std::min(n, kShown));
    const auto end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    return Printable(text) + (n > kShown && end == std::string::npos ? "..." : "");
}

}  // namespace

std::string TerminalText(std::string text, double timeoutSeconds) {
    // The window's explanations end in a step on its connection page.
    for (const char* step : {", then press CONNECT.", ". Choose one of them and press CONNECT.",
                             " and press CONNECT.", " then press CONNECT."})
        ReplaceAll(text, step, ".");
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "within %g s", timeoutSeconds);
    ReplaceAll(text, "within 4 s", seconds);
    return Printable(text);
}

void Console::ShowStatus(std::string_view text) {
    last_ = Chomp(text);
    if (verbose_ && !last_.empty()) std::fprintf(stderr, "%s%s\n", prefix_.c_str(), last_.c_str());
}

void Console::AppendLog(std::string_view text) {
    const std::string line = Chomp(text);
    if (verbose_ && !line.empty() && line != last_)
        std::fprintf(stderr, "%s%s\n", prefix_.c_str(), line.c_str());
}

void Console::SetStatusTooltip(std::string_view text) { explanation_ = Chomp(text); }

Sensor::Sensor(const Target& target, double timeoutSeconds, bool verbose, const QString& programDir,
               bool stopOnSignal)
    : target_(target),
      timeout_(timeoutSeconds),
      link_(sys_.conn, sys_.status, sys_.run, pump_),
      host_(link_, pump_, programDir),
      console_(verbose),
      session_{sys_, link_, console_, pump_, host_} {
    link_.SetHost(&host_);
    sys_.programDir = programDir.toStdString();
    // Where the window keeps its settings; the service file beside it holds the access word.
    sys_.settingsPath = QDir(programDir).filePath(QStringLiteral("MX-Scope.ini")).toStdString();
    // Ctrl-C ends a wait at once, a connect too, except inside a flash sequence, which always
    // runs to its end (the command stops after it).
    if (stopOnSignal) stopHook_ = AddStopHook([this] { Cancel(); });
}

void Sensor::Cancel() {
    if (sys_.run.flashSequence) return;
    sys_.run.stopRequest = 1;
    sys_.conn.cancelConnect = true;
    host_.CancelConnect();
}

Sensor::~Sensor() {
    if (stopHook_ != 0) RemoveStopHook(stopHook_);
    if (sys_.conn.tcpOpen > 0) host_.DisconnectTcp();
    if (sys_.conn.comOpen > 0) host_.CloseSerial(sys_.conn.comPort);
}

int Sensor::Fail(int code, std::string message) {
    error_ = std::move(message);
    return code;
}

int Sensor::FailExchange(std::string_view what) {
    // The status text of the step that failed; the link's own reason, which the step's text
    // replaces ("TCP-Server-error!"), is told by how the exchange ended.
    const std::string status = Chomp(sys_.status.View());
    const auto failure = link_.LastFailure();
    std::string why;
    bool withStatus = true;  // the status text adds to the reason
    if (StopRequested()) {
        why = "interrupted";
    } else if (!target_.serial && sys_.conn.tcpOpen <= 0) {
        why = "the connection was closed by the sensor";
        withStatus = false;  // the wait's own text ("TIMEOUT!") would contradict it
    } else if (target_.serial && sys_.conn.comOpen <= 0) {
        why = "the serial port went away";
        withStatus = false;
    } else if (failure == link::Link::Failure::NoAnswer) {
        why = "no answer in time";
    } else if (failure == link::Link::Failure::Busy) {
        why = "another exchange was running";
    } else if (failure == link::Link::Failure::BadAnswer) {
        why = "a wrong answer";
    }
    // A flash sequence names its first failed step in the status text; that step is what the
    // user has to know, also when the link was lost under the sequence.
    if (status.rfind(services::kTextFlashFailed, 0) == 0) withStatus = true;
    std::string message = std::string(what) + ": " + (why.empty() ? Printable(status) : why);
    if (!why.empty() && withStatus && !status.empty()) message += " (" + Printable(status) + ")";
    // No complete answer is the link's failure; anything else (a garbled or error answer, or a
    // step that failed after a good exchange) is the sensor's.
    const bool noAnswer =
        failure == link::Link::Failure::NoAnswer || failure == link::Link::Failure::Busy ||
        (!target_.serial && sys_.conn.tcpOpen <= 0) || (target_.serial && sys_.conn.comOpen <= 0);
    return Fail(noAnswer ? kExitLink : kExitSensor, message);
}

int Sensor::Open() {
    auto& conn = sys_.conn;
    if (target_.serial) {
        conn.commType = core::kCommRs232;
        conn.comPort = static_cast<std::uint16_t>(target_.comPort);
        conn.serialDevice = target_.device;
        conn.baudIndex = static_cast<std::uint16_t>(BaudIndexOf(target_.baud).value_or(4));
        if (connection::OpenSerial(session_, conn.comPort, conn.baudIndex) != 1) {
            std::string message = "cannot open " + Printable(target_.Name()) + ": " +
                                  Printable(Chomp(sys_.status.View()));
            if (!console_.Explanation().empty())
                message += " - " + TerminalText(console_.Explanation(), timeout_);
            return Fail(StopRequested() ? InterruptedExit() : kExitLink, message);
        }
    } else {
        conn.commType = core::kCommTcp;
        conn.ipAddress = target_.host;
        conn.tcpPort = static_cast<std::uint16_t>(target_.port);
        conn.portNumberText = std::to_string(target_.port);
        const int ms = static_cast<int>(timeout_ * 1000.0);
        if (connection::OpenTcp(session_, {}, ms) != 1) {
            if (StopRequested())
                return Fail(InterruptedExit(), "interrupted while connecting to " + target_.Name());
            std::string message = "cannot connect to " + target_.Name() + ": ";
            // A peer that accepts and closes at once is there, and no sensor.
            if (host_.LastTcpReason().find("closed") != std::string::npos)
                message += "the connection was closed by the peer as soon as it was accepted";
            else
                message += Printable(Chomp(sys_.status.View()));
            if (!console_.Explanation().empty())
                message += " - " + TerminalText(console_.Explanation(), timeout_);
            return Fail(kExitLink, message);
        }
    }
    if (connection::EchoCheck(session_) != 1) {
        // Something answered that is no sensor of this kind: say what it said.
        const bool tcp = !target_.serial;
        const std::size_t got =
            tcp ? std::min<std::size_t>(sys_.conn.rxCount, link::kBufferSize) : link::kHeaderSize;
        if (link_.LastFailure() == link::Link::Failure::BadAnswer &&
            link_.rx[0] != link::kStartByte && got > 0)
            return Fail(kExitSensor,
                        "not a K-VOR sensor (answer: " + AnswerText(link_.rx.data(), got) + ")");
        return FailExchange("echo check");
    }
    if (connection::ReadFirmwareInfo(session_) < static_cast<int>(core::kFirmwareTextBytes))
        return FailExchange("firmware information");
    const std::string_view version = sys_.ids.versionText.View();
    if (!connection::FamilyServed(version)) {
        const connection::Family* f = connection::ForeignFamily(version);
        std::string message = "not a K-VOR-MX sensor: '" + Chomp(sys_.fw.firmwareText.View()) + "'";
        if (f != nullptr) message += " - " + std::string(f->status);
        return Fail(kExitSensor, message);
    }
    if (services::ReadHardwareRecord(session_).result != 1)
        return FailExchange("hardware information");
    if (const auto refusal = connection::FirmwareVersionRefusal(sys_.hw.firmwareVersion);
        !refusal.empty())
        return Fail(kExitSensor, "firmware version " + std::to_string(sys_.hw.firmwareVersion) +
                                     " is not served - " + std::string(refusal));
    if (calib::ReadCalibrationRecord(session_) != 1) return FailExchange("calibration header");
    conn.familyServed = 1;
    return kExitOk;
}

}  // namespace kvor::cli

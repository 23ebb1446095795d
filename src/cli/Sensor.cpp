#include "cli/Sensor.h"

#include <QDir>
#include <cstdio>

#include "calib/CalibrationControls.h"
#include "connection/Connect.h"
#include "services/HardwareIdent.h"

namespace kvor::cli {

namespace {

std::string Chomp(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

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

Sensor::Sensor(const Target& target, double timeoutSeconds, bool verbose, const QString& programDir)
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
    // Ctrl-C ends a wait at once, except inside a flash sequence, which always runs to its
    // end (the command stops after it).
    SetStopHook([this] {
        if (!sys_.run.flashSequence) sys_.run.stopRequest = 1;
    });
}

Sensor::~Sensor() {
    SetStopHook({});
    if (sys_.conn.tcpOpen > 0) host_.DisconnectTcp();
    if (sys_.conn.comOpen > 0) host_.CloseSerial(sys_.conn.comPort);
}

int Sensor::Fail(int code, std::string message) {
    error_ = std::move(message);
    return code;
}

int Sensor::FailExchange(std::string_view what) {
    std::string why(Chomp(sys_.status.View()));
    const std::string& linkText = console_.LastStatus();
    std::string message = std::string(what) + ": " + why;
    if (!linkText.empty() && linkText != why) message += " (" + linkText + ")";
    // No complete answer is the link's failure; anything else (a garbled or error answer, or a
    // step that failed after a good exchange) is the sensor's.
    const bool noAnswer = link_.LastFailure() == link::Link::Failure::NoAnswer ||
                          link_.LastFailure() == link::Link::Failure::Busy;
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
            std::string message =
                "cannot open " + target_.Name() + ": " + Chomp(sys_.status.View());
            if (!console_.Explanation().empty()) message += " - " + console_.Explanation();
            return Fail(kExitLink, message);
        }
    } else {
        conn.commType = core::kCommTcp;
        conn.ipAddress = target_.host;
        conn.tcpPort = static_cast<std::uint16_t>(target_.port);
        conn.portNumberText = std::to_string(target_.port);
        const int ms = static_cast<int>(timeout_ * 1000.0);
        if (connection::OpenTcp(session_, {}, ms) != 1) {
            std::string message =
                "cannot connect to " + target_.Name() + ": " + Chomp(sys_.status.View());
            if (!console_.Explanation().empty()) message += " - " + console_.Explanation();
            return Fail(kExitLink, message);
        }
    }
    if (connection::EchoCheck(session_) != 1) return FailExchange("echo check");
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

/*
 * Turns channel failures into longer explanations. The public functions gather the target and the
 * host's last reason from the session, let the core helpers word them, and pass the text to
 * Explain, which writes it to the log and the tooltip.
 */
#include "connection/LinkReports.h"

#include <string>

#include "connection/Connect.h"
#include "core/ChannelProblem.h"

namespace kvor::connection {

using namespace core;
using namespace link;

namespace {
// An empty explanation changes nothing, so an earlier tooltip stays.
void Explain(Session& c, const std::string& why) {
    if (why.empty()) return;
    c.report.AppendLog(why + "\n");
    c.report.SetStatusTooltip(why);
}
}  // namespace

void ExplainSerialOpenFailure(Session& c) {
    Explain(c, ExplainSerialProblem(c.host.LastSerialProblem()));
}

void ExplainTcpConnectFailure(Session& c, int code) {
    const auto& conn = c.sys.conn;
    Explain(c, ExplainTcpProblem(code, conn.ipAddress, conn.tcpPort, c.host.LastTcpReason()));
}

bool TcpTargetUsable(Session& c) {
    const auto& conn = c.sys.conn;
    const std::string why = CheckTcpTarget(conn.ipAddress, conn.portNumberText);
    if (why.empty()) return true;
    c.sys.status = TcpErrorText(-9);  // "TCP InvalidParameter"
    c.report.SetErrorColour(true);
    ReportToLog(c);
    Explain(c, why);
    return false;
}

void ReportChannelLost(Session& c, std::uint16_t commType) {
    if (commType != core::kCommRs232) return;
    c.report.SetErrorColour(true);  // as after a time-out: the sensor cannot be reached
    // Shows the status text as it stands, so the caller must set it before reporting the loss.
    c.report.ShowStatus(c.sys.status.View());
    c.report.AppendLog(std::string(c.sys.status.View()) + "\n");
    Explain(c, ExplainSerialProblem(c.host.LastSerialProblem()));
}

}  // namespace kvor::connection

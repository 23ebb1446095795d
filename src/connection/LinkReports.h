#pragma once
// The longer explanations of channel problems, shown where the user looks for them: the
// connection log and the status tooltip. The status line keeps its short fixed text.
#include <cstdint>

#include "link/Context.h"

namespace kvor::connection {

// After OpenSerial failed: the device, the system's reason and the next step.
void ExplainSerialOpenFailure(link::Session& c);
// After ConnectTcp failed with code: the target, the system's reason and the next step.
void ExplainTcpConnectFailure(link::Session& c, int code);
// Before connecting: false, with the reason shown, when the address or the port number
// cannot be used ("TCP InvalidParameter" in the status line).
bool TcpTargetUsable(link::Session& c);
// The open channel went away by itself. A serial port that hung up is shown at once: the
// status line (in red), the log and the tooltip say it is gone and what to do. The server's close
// of a TCP connection keeps its text for the next exchange, as before.
void ReportChannelLost(link::Session& c, std::uint16_t commType);

}  // namespace kvor::connection

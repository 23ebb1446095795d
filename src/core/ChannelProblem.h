#pragma once
// Why a channel could not be opened or went away, told as a user can act on it: the device,
// the system's reason and the next step. The status line keeps the short fixed texts of the
// error tables; these longer explanations go to the connection log and the status tooltip.
#include <string>
#include <string_view>
#include <vector>

namespace kvor::link {

// What the system could tell about a serial port that failed to open or went away.
struct SerialProblem {
    enum class Kind {
        None,        // nothing went wrong
        Missing,     // the device does not exist
        Permission,  // the user may not open it
        Busy,        // another program (or another link to the same device) holds it
        Gone,        // it was open and hung up: an unplugged USB adapter
        Other,       // anything else; the reason says what
    };
    Kind kind = Kind::None;
    std::string port;    // the port as chosen: "COM3"
    std::string device;  // the device it means: "/dev/ttyUSB0"
    std::string reason;  // the system's words: "Permission denied"
    std::string group;   // Permission: the group that owns the device ("dialout")
    std::string holder;  // Busy: who holds it ("kvor-mx-scope, process 4711"); empty: unknown
    std::vector<std::string> existing;  // Missing: the serial ports that do exist
    // Permission: the device's permission bits (0660) and the number of its group. Joining
    // the group helps only when the group may read and write the device; root's group (0)
    // is never one to join.
    unsigned mode = 0;
    unsigned groupId = 0;
};

// One line (no line feed) for the connection log and the status tooltip; empty for None.
std::string ExplainSerialProblem(const SerialProblem& p);

// The sensor's address as the user typed it: a dotted-decimal IPv4 address or a host name.
bool ValidTcpAddress(std::string_view address);
// A dotted-decimal address without zero padding ("192.168.002.153" -> "192.168.2.153");
// anything else as it is.
std::string DecimalTcpAddress(std::string_view address);
// The port-number text: decimal digits only, 1 to 65535.
bool ValidTcpPort(std::string_view portText);
// Why a TCP target cannot be used, or empty when both address and port are sound.
std::string CheckTcpTarget(std::string_view address, std::string_view portText);

// One line for a TCP connect that failed with the given error code (see ChannelHost); the
// system's reason is added when known.
std::string ExplainTcpProblem(int code, std::string_view address, int port,
                              std::string_view reason);

}  // namespace kvor::link

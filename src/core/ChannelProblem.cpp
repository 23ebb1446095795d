/*
 * Turns failures of a serial port or TCP connection into one-line advice, and checks a typed TCP
 * target before it is used. The serial texts are built from what a SerialProblem holds; an empty
 * reason, group or holder drops its phrase or brings a general wording. CheckTcpTarget trims both
 * texts and hands them to ValidTcpAddress and ValidTcpPort, which rest on Split and AllDigits.
 * DecimalTcpAddress is a separate step that rewrites an address without judging it. Nothing here
 * keeps state.
 */
#include "core/ChannelProblem.h"

#include <algorithm>
#include <cctype>

namespace kvor::link {

namespace {

// "/dev/ttyUSB0 (COM3)", or just the device when the port is the device itself.
std::string Device(const SerialProblem& p) {
    if (p.device.empty()) return p.port;
    if (p.port.empty() || p.port == p.device) return p.device;
    return p.device + " (" + p.port + ")";
}

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
    return out;
}

// Refuses empty text, so an accepted text can go to std::stoi once its length is limited too. The
// lambda takes unsigned char because std::isdigit is undefined for negative values other than EOF.
bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// One label of a host name: letters, digits and inner hyphens, 1 to 63 characters.
bool HostLabel(std::string_view s) {
    // The empty test comes first: front() and back() need at least one character.
    if (s.empty() || s.size() > 63 || s.front() == '-' || s.back() == '-') return false;
    return std::all_of(s.begin(), s.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// parts are views into s and must not outlive its characters.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = s.find(sep, start);
        // For the last part end is npos, and substr cuts the huge length end - start to what is
        // left.
        parts.push_back(s.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

std::string ExplainSerialProblem(const SerialProblem& p) {
    using Kind = SerialProblem::Kind;
    const std::string device = Device(p);
    const std::string because = p.reason.empty() ? "" : " (" + p.reason + ")";
    switch (p.kind) {
        case Kind::None:
            return {};
        case Kind::Missing:
            return p.device + " does not exist" + because + ". " +
                   (p.existing.empty() ? "No serial port was found on this computer: plug "
                                         "the adapter in, then press CONNECT."
                                       : "Serial ports here: " + Joined(p.existing) +
                                             ". Choose one of them and press CONNECT.");
        case Kind::Permission: {
            // Both group bits are needed: 0660 & 060 is 060, but 0640 & 060 is only 040, which
            // leads to the advice to ask the administrator. An empty group name skips that branch
            // whatever the mode.
            const bool groupMayUse = (p.mode & 060) == 060 && p.groupId != 0;
            if (!p.group.empty() && !groupMayUse)
                return device + ": permission denied; the device is open to its owner" +
                       ((p.mode & 060) == 060 ? " and the group " + p.group : "") +
                       " alone. Ask the administrator for access to it (a udev rule that gives "
                       "it to the group dialout, for example), then press CONNECT.";
            return device + ": permission denied" +
                   (p.group.empty() ? "" : "; the device belongs to the group " + p.group) +
                   ". Add yourself to it with \"sudo usermod -aG " +
                   (p.group.empty() ? "dialout" : p.group) + " $USER\", then log out and in again.";
        }
        case Kind::Busy:
            return device + " is in use" +
                   (p.holder.empty() ? " by another program" : " by " + p.holder) + because +
                   ". Close that program (or its connection), then press CONNECT.";
        case Kind::Gone:
            return device + " went away" + because +
                   ": the adapter was unplugged or the device hung up. Plug it in again, "
                   "then press CONNECT.";
        case Kind::Other:
            return device + " cannot be opened" + because +
                   ". Check the port number and the adapter, then press CONNECT.";
    }
    return {};
}

bool ValidTcpAddress(std::string_view address) {
    if (address.empty() || address.size() > 253) return false;
    const std::vector<std::string_view> labels = Split(address, '.');
    // When all labels are digits the text must be an IPv4 address, so "10.0.0" is refused for its
    // three labels and not taken as a host name. An empty label is not numeric and then fails in
    // HostLabel.
    const bool numeric = std::all_of(labels.begin(), labels.end(), AllDigits);
    if (numeric) {
        // Dotted decimal: four numbers 0 to 255, zero-padded or not ("192.168.002.153", as
        // the sensor's documents write them); always read as decimal (see DecimalTcpAddress).
        if (labels.size() != 4) return false;
        // The length test runs first and keeps std::stoi within int; it also refuses "0153",
        // although its value is 153.
        return std::all_of(labels.begin(), labels.end(), [](std::string_view l) {
            return l.size() <= 3 && std::stoi(std::string(l)) <= 255;
        });
    }
    // A host name; its last label is never all digits (that would be a mistyped address).
    return std::all_of(labels.begin(), labels.end(), HostLabel) && !AllDigits(labels.back());
}

std::string DecimalTcpAddress(std::string_view address) {
    const std::vector<std::string_view> labels = Split(address, '.');
    if (labels.size() != 4 || !std::all_of(labels.begin(), labels.end(), AllDigits))
        return std::string(address);
    // Socket libraries read "002" as octal: the padding goes before the address is used.
    std::string out;
    // The last digit of a label stays even when it is zero, so "000" becomes "0".
    for (std::string_view l : labels) {
        while (l.size() > 1 && l.front() == '0') l.remove_prefix(1);
        if (!out.empty()) out += '.';
        out += l;
    }
    return out;
}

bool ValidTcpPort(std::string_view portText) {
    // Five digits, at most 99999, fit in int. Padding counts towards the length: "00080" passes as
    // 80, "000080" does not.
    if (!AllDigits(portText) || portText.size() > 5) return false;
    const int port = std::stoi(std::string(portText));
    return port >= 1 && port <= 65535;
}

namespace {
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}
}  // namespace

std::string CheckTcpTarget(std::string_view address, std::string_view portText) {
    address = Trimmed(address);
    portText = Trimmed(portText);
    // The address is judged first, so when both are wrong only its message is returned.
    if (!ValidTcpAddress(address))
        return "\"" + std::string(address) +
               "\" is not an IP address: write four numbers 0 to 255 separated by dots, "
               "e.g. 192.168.2.153, then press CONNECT.";
    if (!ValidTcpPort(portText))
        return "\"" + std::string(portText) +
               "\" is not a port number: write a number from 1 to 65535 (the sensor's "
               "default is 10001), then press CONNECT.";
    return {};
}

std::string ExplainTcpProblem(int code, std::string_view address, int port,
                              std::string_view reason) {
    const std::string target = std::string(address) + ":" + std::to_string(port);
    const std::string because = reason.empty() ? "" : " (" + std::string(reason) + ")";
    switch (code) {
        case -2:
            return target + " refused the connection" + because +
                   ": nothing listens on that port. Check the port number and that the sensor "
                   "is switched on, then press CONNECT.";
        case -11:
            // The 4 s is fixed text: it does not follow the timeoutMs given to ConnectTcp, so the
            // two must be changed together.
            return target + " did not answer within 4 s" + because +
                   ". Check the address, the cable or network and that the sensor is switched "
                   "on, then press CONNECT.";
        default:
            return target + ": no connection" + because +
                   ". Check the address and the network, then press CONNECT.";
    }
}

}  // namespace kvor::link

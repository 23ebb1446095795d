#pragma once
// What a simulated sensor is (its identity) and how it misbehaves (its fault).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvor::sim {

// What the sensor reports about itself: firmware information (order 7), hardware information
// (order 10) and the calibration header it starts with.
struct Identity {
    std::string firmwareText = "K-VOR-MX.V410.R01 16-Jun-2015 CCD4096";
    std::int16_t firmwareVersion = 410;
    std::int32_t boardCode = 630102;
    std::int32_t typeCode = 571116;
    std::uint16_t serial = 1234;
    std::int16_t pixels = 4096;
    std::int16_t fullScale = 1024;
};

enum class FaultKind {
    None,
    NoAnswer,      // swallow the request
    Late,          // answer after lateSeconds
    BadHeaderCrc,  // answer with a wrong header checksum
    BadDataCrc,    // answer whose data do not match the data checksum
    Error,         // error answer (order 0) with errorCode
    OtherOrder,    // answer carrying another, non-zero order byte
    Oversize,      // header announcing oversizeLength data bytes, then that many bytes
    Close,         // close the connection instead of answering
    Garbage,       // a burst of random bytes, then the answer
    Drip,          // the answer byte by byte with dripSeconds between bytes
};

// Every fault kind with its command-line name and what it does, in declaration order.
struct FaultName {
    FaultKind kind;
    std::string_view name;
    std::string_view description;
};
inline constexpr FaultName kFaultNames[] = {
    {FaultKind::None, "none", "answer every request properly"},
    {FaultKind::NoAnswer, "no-answer", "swallow the request, send nothing"},
    {FaultKind::Late, "late", "answer after --late-seconds"},
    {FaultKind::BadHeaderCrc, "bad-header-crc", "answer with a wrong header checksum"},
    {FaultKind::BadDataCrc, "bad-data-crc", "answer with a wrong data checksum"},
    {FaultKind::Error, "error", "error answer (order 0) with --error-code"},
    {FaultKind::OtherOrder, "other-order", "answer with another, non-zero order byte"},
    {FaultKind::Oversize, "oversize", "announce 3000 data bytes and send them"},
    {FaultKind::Close, "close", "close the connection instead of answering"},
    {FaultKind::Garbage, "garbage", "send random bytes before the answer"},
    {FaultKind::Drip, "drip", "send the answer byte by byte, --drip-ms apart"},
};

std::optional<FaultKind> FaultKindFromName(std::string_view name);
std::string_view FaultKindName(FaultKind kind);

inline constexpr int kEveryOrder = -1;
inline constexpr int kUnlimited = -1;

// Which requests get which misbehaviour. The request itself is always carried out; the fault
// only changes what goes back on the line.
struct FaultOptions {
    FaultKind kind = FaultKind::None;
    int order = kEveryOrder;  // only requests with this order number
    int count = kUnlimited;   // only the first count matching requests
    double lateSeconds = 3.0;
    std::uint16_t errorCode = 0x19;
    std::uint16_t oversizeLength = 3000;
    std::size_t garbageLength = 16;
    double dripSeconds = 0.002;
};

// A sensor that keeps another value than it was sent: after every parameter write (orders 1
// and 3) one word of the stored block differs from what was written, so a read-back shows it.
struct ParamAlteration {
    std::size_t word = 0;                // 0-based index of the 23 words of the block
    std::optional<std::uint16_t> value;  // none: the written value plus 1, wrapping to 0
};

struct Options {
    Identity identity;
    FaultOptions fault;
    std::optional<ParamAlteration> alterParam;
    // Pace the bytes sent on a pseudo-terminal at the selected baud rate (10 bits per byte).
    bool pace = false;
    int startBaudIndex = 4;  // 115200
    // In RS-232 mode 1 (parameter field 19) the sensor sends a triggered measurement
    // (order 18) on every pulse at its input IN0; the simulated pulses come this often.
    double triggerSeconds = 0.1;
    // Print every request on standard error.
    bool verbose = false;
    // The sensor starts in RS-232 mode 3 (CONTINUOUS): whenever no request is being answered,
    // a serial line carries 3-byte values back to back at the line's baud rate, whether
    // anyone reads them or not (about 11.5 kB/s at 115200 baud). A parameter set sent later
    // switches the mode as on the real sensor.
    bool continuous = false;
    // A line that has answered dropAfter requests with order dropOrder is dropped right after
    // that answer: a TCP connection is closed, a serial line hangs up as an unplugged adapter
    // does and comes back at the same link as a fresh pseudo-terminal. Each new connection
    // (or line) counts from 0 again. kUnlimited: never.
    int dropAfter = kUnlimited;
    int dropOrder = 8;  // the measurement poll of the RUN loop; kEveryOrder counts every request
    // Keep every request for ReceivedOrders(). A long-running sensor that nobody inspects
    // turns this off, or the log grows at the poll rate.
    bool recordRequests = true;
};

}  // namespace kvor::sim

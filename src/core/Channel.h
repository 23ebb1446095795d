#pragma once
#include <cstddef>
#include <cstdint>

namespace kvor::link {

// Serial error status bits.
inline constexpr int kErrInputLost = 0x01;
inline constexpr int kErrParity = 0x10;
inline constexpr int kErrFraming = 0x40;

// TCP event types a channel reports.
inline constexpr int kTcpConnect = 1;
inline constexpr int kTcpDisconnect = 2;
inline constexpr int kTcpDataReady = 3;

// Who hears what a channel reports by itself while events are dispatched: the link.
class ChannelEvents {
  public:
    virtual ~ChannelEvents() = default;
    // Data arrived on the TCP conversation, or the server closed it.
    virtual void OnTcpEvent(int event) = 0;
    // The open serial port went away (it hung up: an unplugged USB adapter) and was closed.
    virtual void OnSerialGone() = 0;
};

// A byte channel to the sensor: an RS-232 port or a TCP conversation.
class Channel {
  public:
    virtual ~Channel() = default;
    // Writes n bytes; returns the number written or a negative error code.
    virtual int Write(const std::uint8_t* data, std::size_t n) = 0;
    // Number of received bytes not yet read.
    virtual std::size_t BytesWaiting() = 0;
    // Reads up to n bytes into dst and returns the exact number read. A serial port waits
    // up to its read time-out (1.5 s) for n bytes; a TCP conversation returns what is there.
    virtual int Read(std::uint8_t* dst, std::size_t n) = 0;
    // Serial error status bits gathered since the last call (0 for TCP).
    virtual int ErrorStatus() = 0;
    // Discards the input and output queues.
    virtual void Flush() = 0;

    // What WaitAndRead returns when it could not wait by itself.
    static constexpr int kCannotWait = -1;
    // The longest a WaitAndRead waits at a time, seconds: its caller delivers what was posted
    // to its thread between the waits.
    static constexpr double kWaitSlice = 0.005;
    // Waits up to `seconds` (at most kWaitSlice) for received bytes without dispatching any
    // event, as a blocking client would, and reads what came (at most n bytes) into dst.
    // Returns the number read, 0 when nothing came in time, or kCannotWait: the channel has
    // no such wait, or is not open (any end it found has been reported); the caller then
    // waits in the event loop.
    virtual int WaitAndRead(std::uint8_t* dst, std::size_t n, double seconds) {
        (void)dst;
        (void)n;
        (void)seconds;
        return kCannotWait;
    }
};

}  // namespace kvor::link

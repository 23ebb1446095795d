#pragma once
#include <cstdint>
#include <string>

#include "core/Channel.h"
#include "core/ChannelProblem.h"

namespace kvor::link {

// The platform's serial and TCP clients. Error codes are those of the run-time libraries
// whose texts the connect operations show (serial: -1 ... -99; TCP: -1 ... -20).
class ChannelHost {
  public:
    virtual ~ChannelHost() = default;

    // Opens COM port `port` at `baudRate`, 8N1, 4096-byte queues, 1.5 s time-out, no CTS
    // handshake, both queues flushed. 0 or greater on success, a negative error code otherwise.
    virtual int OpenSerial(std::uint16_t port, int baudRate) = 0;
    // Closes COM port `port`; closing a port that is not open has no effect.
    virtual void CloseSerial(std::uint16_t port) = 0;
    virtual Channel* Serial() = 0;  // the open serial port, or null

    // Connects to a TCP server; 0 or greater on success (the conversation handle), a negative
    // error code otherwise. Waits at most timeoutMs. Received data and the server's
    // disconnect are reported to the link while events are dispatched.
    virtual int ConnectTcp(const std::string& address, int port, int timeoutMs) = 0;
    virtual void DisconnectTcp() = 0;
    // Ends a ConnectTcp that is still waiting, at once (it then fails).
    virtual void CancelConnect() {}
    virtual Channel* Tcp() = 0;  // the connected conversation, or null

    // A serial device chosen by name: the next OpenSerial opens it whatever the port
    // number; an empty path goes back to the device the number means.
    virtual void SetSerialDevice(const std::string& /*path*/) {}
    // The device a COM port number means on this machine, for the connection page.
    virtual std::string SerialDeviceName(std::uint16_t port) = 0;

    // Why the last OpenSerial failed, or why the open port went away since; kind None when
    // neither happened or nothing more is known.
    virtual SerialProblem LastSerialProblem() const { return {}; }
    // The system's words for why the last ConnectTcp failed; empty when unknown.
    virtual std::string LastTcpReason() const { return {}; }
};

}  // namespace kvor::link

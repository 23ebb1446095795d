#pragma once
#include <QSerialPort>
#include <QString>
#include <functional>

#include "core/Channel.h"
#include "core/EventPump.h"

namespace kvor::platform {

// An RS-232 port: 8 data bits, no parity, 1 stop bit, no handshake. One object lives for the
// whole run and is opened and closed again, so the link's pointer to it stays valid.
class QtSerialChannel : public link::Channel {
  public:
    explicit QtSerialChannel(core::EventPump& pump);
    ~QtSerialChannel() override;

    // Opens the device at the given baud rate with both queues flushed, locked against every
    // other open of the same device (TIOCEXCL and an exclusive flock). 0 on success, else the
    // serial error code (-2 no such device, -7 cannot open or in use, -1 anything else); the
    // system's error and its words then stay in OpenError() and OpenReason().
    int Open(const QString& device, int baudRate);
    void Close();
    bool IsOpen() const { return port_.isOpen(); }
    // Why the last open failed: the system's error number where one is known (0 otherwise),
    // its words, and whether another open holds the device.
    int OpenErrno() const { return openErrno_; }
    QString OpenReason() const { return openReason_; }
    bool OpenFoundBusy() const { return openFoundBusy_; }

    // Runs, from the event loop, once the open port went away (the device hung up or
    // vanished: an unplugged USB adapter) and was closed, with the system's words for it.
    // Without this the idle program would spin on the dead device.
    void SetGoneHandler(std::function<void(const QString& reason)> handler) {
        goneHandler_ = std::move(handler);
    }

    int Write(const std::uint8_t* data, std::size_t n) override;
    std::size_t BytesWaiting() override;
    // Waits up to the read time-out for n bytes, sleeping in the event pump.
    int Read(std::uint8_t* dst, std::size_t n) override;
    int ErrorStatus() override;
    void Flush() override;

    static constexpr double kReadTimeout = 1.5;
    // Received bytes held while nobody reads them. Beyond this the device itself holds and
    // then drops what arrives, and the next exchange reports the lost input.
    static constexpr qint64 kInputQueue = 4096;

  private:
    void OnError(QSerialPort::SerialPortError error);
    int LockDevice(const QString& device);
    bool LineHungUp() const;
    void GoAway(const QString& reason);
    int LineErrorBits();

    core::EventPump& pump_;
    QSerialPort port_;
    int errorBits_ = 0;
    int opened_ = 0;          // counts opens, so a late notice never closes a newer open
    bool goingAway_ = false;  // the close of a port that went away is on its way
    int lockFd_ = -1;         // our own descriptor of the device, holding its lock
    int openErrno_ = 0;
    QString openReason_;
    bool openFoundBusy_ = false;
    std::function<void(const QString&)> goneHandler_;
    bool hasCounters_ = true;  // the driver counts line errors
    struct LineCounts {
        int parity = 0, frame = 0, overrun = 0;
    } counts_;
};

}  // namespace kvor::platform

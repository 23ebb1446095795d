#pragma once
#include <QString>

#include "core/ChannelHost.h"
#include "core/EventPump.h"
#include "platform/QtSerialChannel.h"
#include "platform/QtTcpChannel.h"

namespace kvor::platform {

// The serial port and the TCP client on Qt. COM port n means the entry "COMn" in the program
// directory when there is one (a link to /dev/ttyUSB0, or to a simulator's pseudo-terminal),
// else /dev/ttyS<n-1>; on Windows it is COMn itself.
class QtChannelHost : public link::ChannelHost {
  public:
    QtChannelHost(link::ChannelEvents& link, core::EventPump& pump, QString programDir);

    int OpenSerial(std::uint16_t port, int baudRate) override;
    void CloseSerial(std::uint16_t port) override;
    link::Channel* Serial() override;

    int ConnectTcp(const std::string& address, int port, int timeoutMs) override;
    void DisconnectTcp() override;
    void CancelConnect() override;
    link::Channel* Tcp() override;

    std::string SerialDeviceName(std::uint16_t port) override;
    void SetSerialDevice(const std::string& path) override;

    link::SerialProblem LastSerialProblem() const override { return serialProblem_; }
    std::string LastTcpReason() const override;

    // The device a COM port entry finally means, every link followed; empty when the chain
    // ends nowhere (an unplugged adapter, a link to a file that is gone).
    static QString RealDevice(const QString& path);
    // The device COM port `port` means for a program folder, by number.
    static QString DevicePathIn(const QString& programDir, std::uint16_t port);

  private:
    QString DevicePath(std::uint16_t port) const;
    link::SerialProblem Diagnose(std::uint16_t port, const QString& device) const;
    void OnSerialGone(const QString& reason);

    QString programDir_;
    QString device_;  // chosen by name; empty: by COM port number
    QtSerialChannel serial_;
    QtTcpChannel tcp_;
    link::ChannelEvents& link_;
    int conversations_ = 0;         // handles handed out, so each connect gets a new one
    std::uint16_t serialPort_ = 0;  // the COM port number last opened
    QString serialDevice_;          // the device it meant
    link::SerialProblem serialProblem_;
};

}  // namespace kvor::platform

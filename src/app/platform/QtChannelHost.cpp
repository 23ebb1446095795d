/*
 * Holds one serial and one TCP channel, and opens, closes and hands them out. Serial and Tcp
 * return null unless their channel is open, so a caller has to check the pointer. OpenSerial and
 * SerialDeviceName both resolve ports through DevicePath, which keeps the reported name in step
 * with the device opened.
 */
#include "app/platform/QtChannelHost.h"

#include <QDir>
#include <QFileInfo>

namespace kvor::app::platform {

QtChannelHost::QtChannelHost(link::Link& link, EventPump& pump, QString programDir)
    : programDir_(std::move(programDir)), serial_(pump), tcp_(link) {}

void QtChannelHost::SetSerialDevice(const std::string& path) {
    device_ = QString::fromStdString(path);
}

QString QtChannelHost::DevicePath(std::uint16_t port) const {
    // A device set explicitly wins for every port number.
    if (!device_.isEmpty()) return device_;
    const QString name = QStringLiteral("COM%1").arg(port);
#ifdef Q_OS_WIN
    return name;
#else
    const QString entry = QDir(programDir_).filePath(name);
    // A link whose device is unplugged still means that device, never /dev/ttyS<n-1>.
    const QFileInfo info(entry);
    // exists() follows links and is false for a dangling one, hence the second test.
    if (info.exists() || info.isSymLink()) return entry;
    // Without a COM3 entry, port 3 becomes /dev/ttyS2.
    return QStringLiteral("/dev/ttyS%1").arg(static_cast<int>(port) - 1);
#endif
}

int QtChannelHost::OpenSerial(std::uint16_t port, int baudRate) {
    if (port == 0) return -2;
    return serial_.Open(DevicePath(port), baudRate);
}

void QtChannelHost::CloseSerial(std::uint16_t) { serial_.Close(); }

link::Channel* QtChannelHost::Serial() { return serial_.IsOpen() ? &serial_ : nullptr; }

int QtChannelHost::ConnectTcp(const std::string& address, int port, int timeoutMs) {
    if (port <= 0 || port > 65535) return -9;  // "TCP InvalidParameter"
    const int result = tcp_.Connect(QString::fromStdString(address), port, timeoutMs);
    // Failure codes pass through and leave the counter alone; each successful connect returns a
    // new, higher number.
    return result < 0 ? result : ++conversations_;
}

void QtChannelHost::DisconnectTcp() { tcp_.Disconnect(); }

void QtChannelHost::CancelConnect() { tcp_.CancelConnect(); }

link::Channel* QtChannelHost::Tcp() { return tcp_.IsConnected() ? &tcp_ : nullptr; }

std::string QtChannelHost::SerialDeviceName(std::uint16_t port) {
    return DevicePath(port).toStdString();
}

}  // namespace kvor::app::platform

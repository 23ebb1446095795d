#include "platform/QtChannelHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>

#include "core/Channel.h"

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#endif

namespace kvor::platform {

namespace {

#ifdef Q_OS_UNIX
// The group that owns a device and the device's permission bits: whether joining that group
// would let the user open it is the explanation's to tell.
void AddGroupOf(const QString& device, link::SerialProblem& p) {
    struct stat st {};
    if (::stat(device.toLocal8Bit().constData(), &st) != 0) return;
    const group* g = ::getgrgid(st.st_gid);
    p.group = g != nullptr ? g->gr_name : std::to_string(st.st_gid);
    p.groupId = st.st_gid;
    p.mode = st.st_mode & 07777;
}

// Who holds a device open, where the system lets us see it: "name, process 4711".
std::string HoldersOf(const QString& device) {
    const QString wanted = QFileInfo(device).canonicalFilePath();
    std::string holders;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        pid.toInt(&isPid);
        if (!isPid) continue;
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        const QFileInfoList entries = fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot);
        const bool holds = std::any_of(entries.begin(), entries.end(), [&](const QFileInfo& fd) {
            return fd.symLinkTarget() == wanted;
        });
        if (!holds) continue;
        QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
        QString name = comm.open(QIODevice::ReadOnly)
                           ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                           : QStringLiteral("a program");
        if (!holders.empty()) holders += "; ";
        holders += (name + QStringLiteral(", process ") + pid).toStdString();
    }
    return holders;
}
#endif

}  // namespace

QtChannelHost::QtChannelHost(link::ChannelEvents& link, core::EventPump& pump, QString programDir)
    : programDir_(std::move(programDir)), serial_(pump), tcp_(link, pump), link_(link) {
    serial_.SetGoneHandler([this](const QString& reason) { OnSerialGone(reason); });
}

void QtChannelHost::SetSerialDevice(const std::string& path) {
    device_ = QString::fromStdString(path);
}

QString QtChannelHost::DevicePath(std::uint16_t port) const {
    if (!device_.isEmpty()) return device_;
    return DevicePathIn(programDir_, port);
}

QString QtChannelHost::DevicePathIn(const QString& programDir, std::uint16_t port) {
    const QString name = QStringLiteral("COM%1").arg(port);
#ifdef Q_OS_WIN
    return name;
#else
    const QString entry = QDir(programDir).filePath(name);
    // A link whose device is unplugged still means that device, never /dev/ttyS<n-1>.
    const QFileInfo info(entry);
    if (info.exists() || info.isSymLink()) return entry;
    return QStringLiteral("/dev/ttyS%1").arg(static_cast<int>(port) - 1);
#endif
}

QString QtChannelHost::RealDevice(const QString& path) {
#ifdef Q_OS_WIN
    return path;
#else
    return QFileInfo(path).canonicalFilePath();
#endif
}

int QtChannelHost::OpenSerial(std::uint16_t port, int baudRate) {
    serialProblem_ = {};
    if (port == 0) return -2;
    // The lock must be the device's, not the link's: two links to one adapter are one port.
    const QString path = DevicePath(port);
    const QString device = RealDevice(path);
    serialPort_ = port;
    serialDevice_ = device;
    int code;
    if (device.isEmpty()) {
        code = -2;  // the link leads nowhere: the device is not there
    } else {
        code = serial_.Open(device, baudRate);
    }
    if (code < 0) serialProblem_ = Diagnose(port, device);
    return code;
}

link::SerialProblem QtChannelHost::Diagnose(std::uint16_t port, const QString& device) const {
    using Kind = link::SerialProblem::Kind;
    link::SerialProblem p;
    // A device chosen by its path is named so; its COM number is only a placeholder.
    p.port = (device_.isEmpty() ? QStringLiteral("COM%1").arg(port) : device_).toStdString();
    const QString path = DevicePath(port);
    // A link that leads nowhere is named by where it leads.
    const QString shown = !device.isEmpty()             ? device
                          : QFileInfo(path).isSymLink() ? QFileInfo(path).symLinkTarget()
                                                        : path;
    p.device = shown.toStdString();
    p.reason = serial_.OpenReason().toStdString();
#ifdef Q_OS_UNIX
    const int error = device.isEmpty() ? ENOENT : serial_.OpenErrno();
    if (serial_.OpenFoundBusy()) {
        p.kind = Kind::Busy;
        p.reason.clear();
        p.holder = HoldersOf(device);
    } else if (error == ENOENT || error == ENODEV || error == ENXIO) {
        p.kind = Kind::Missing;
        if (error == ENOENT) p.reason.clear();  // "does not exist" says it already
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            p.existing.push_back(info.systemLocation().toStdString());
        // The program directory's COM entries that lead to a device are ports too.
        const QDir dir(programDir_);
        for (const QFileInfo& entry :
             dir.entryInfoList({QStringLiteral("COM*")}, QDir::System | QDir::Files)) {
            const QString target = RealDevice(entry.filePath());
            if (!target.isEmpty())
                p.existing.push_back((entry.fileName() + " = " + target).toStdString());
        }
    } else if (error == EACCES || error == EPERM) {
        p.kind = Kind::Permission;
        AddGroupOf(device, p);
    } else {
        p.kind = Kind::Other;
    }
#else
    p.kind = Kind::Other;
#endif
    return p;
}

void QtChannelHost::OnSerialGone(const QString& reason) {
    serialProblem_ = {};
    serialProblem_.kind = link::SerialProblem::Kind::Gone;
    serialProblem_.port = QStringLiteral("COM%1").arg(serialPort_).toStdString();
    serialProblem_.device = serialDevice_.toStdString();
    serialProblem_.reason = reason.toStdString();
    link_.OnSerialGone();
}

void QtChannelHost::CloseSerial(std::uint16_t) { serial_.Close(); }

link::Channel* QtChannelHost::Serial() { return serial_.IsOpen() ? &serial_ : nullptr; }

int QtChannelHost::ConnectTcp(const std::string& address, int port, int timeoutMs) {
    if (port <= 0 || port > 65535) return -9;  // "TCP InvalidParameter"
    const int result = tcp_.Connect(QString::fromStdString(address), port, timeoutMs);
    return result < 0 ? result : ++conversations_;
}

std::string QtChannelHost::LastTcpReason() const { return tcp_.LastReason().toStdString(); }

void QtChannelHost::DisconnectTcp() { tcp_.Disconnect(); }

void QtChannelHost::CancelConnect() { tcp_.CancelConnect(); }

link::Channel* QtChannelHost::Tcp() { return tcp_.IsConnected() ? &tcp_ : nullptr; }

std::string QtChannelHost::SerialDeviceName(std::uint16_t port) {
    return DevicePath(port).toStdString();
}

}  // namespace kvor::platform

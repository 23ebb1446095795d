#include "platform/QtSerialChannel.h"

#include <QMetaObject>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace kvor::platform {

namespace {

int OpenErrorCode(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return -2;  // "Invalid port number"
        case QSerialPort::PermissionError:
        case QSerialPort::OpenError:
            return -7;  // "Cannot open port"
        default:
            return -1;  // "Unknown system error"
    }
}

}  // namespace

QtSerialChannel::QtSerialChannel(core::EventPump& pump) : pump_(pump) {
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError e) { OnError(e); });
}

QtSerialChannel::~QtSerialChannel() { Close(); }

// Opens the device once more for ourselves and takes an exclusive flock on it. Qt names its
// lock file after the name the device was opened by and root passes TIOCEXCL, so neither
// keeps a second open of the same device out; the flock does, whatever name it comes by.
// This happens before the port is configured, so a refused open never touches the settings
// of whoever holds the line. 0, or the serial error code with the reason recorded.
int QtSerialChannel::LockDevice(const QString& device) {
#ifdef Q_OS_UNIX
    const QByteArray path = device.toLocal8Bit();
    lockFd_ = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        openErrno_ = errno;
        openReason_ = QString::fromLocal8Bit(std::strerror(openErrno_));
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = -1;
        const bool locked = openErrno_ == EWOULDBLOCK || openErrno_ == EBUSY;
        openFoundBusy_ = locked;
        if (locked) openReason_ = QStringLiteral("the device is locked by another open");
        switch (openErrno_) {
            case ENOENT:
            case ENODEV:
            case ENXIO:
                return -2;  // "Invalid port number"
            case EACCES:
            case EPERM:
                return -7;  // "Cannot open port"
            default:
                return locked ? -7 : -1;
        }
    }
#else
    Q_UNUSED(device);
#endif
    return 0;
}

int QtSerialChannel::Open(const QString& device, int baudRate) {
    Close();
    openErrno_ = 0;
    openReason_.clear();
    openFoundBusy_ = false;
    if (const int code = LockDevice(device); code < 0) return code;
    port_.setPortName(device);
    port_.setBaudRate(baudRate);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    // The input queue: what nobody reads stays bounded (a sensor streaming into an idle tool
    // would otherwise grow the program without end).
    port_.setReadBufferSize(kInputQueue);
    if (!port_.open(QIODevice::ReadWrite)) {
        // With our lock held, a refusal here is Qt's lock file of another program.
        openFoundBusy_ = port_.error() == QSerialPort::PermissionError;
        openReason_ = port_.errorString();
        const int code = OpenErrorCode(port_.error());
        port_.clearError();
        Close();
        return code;
    }
#ifdef Q_OS_UNIX
    ::ioctl(port_.handle(), TIOCEXCL);  // Qt sets it too; it keeps out other users' opens
#endif
    ++opened_;
    goingAway_ = false;
    errorBits_ = 0;
    hasCounters_ = true;
    LineErrorBits();  // take the driver's counters as they stand now
    Flush();
    return 0;
}

void QtSerialChannel::Close() {
    if (port_.isOpen()) port_.close();
    port_.clearError();
#ifdef Q_OS_UNIX
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
#endif
}

int QtSerialChannel::Write(const std::uint8_t* data, std::size_t n) {
    if (!port_.isOpen()) return -3;  // "Port is not open"
#ifdef Q_OS_UNIX
    // Qt's port sends through a write notifier, which costs the event loop two extra passes
    // per request. With nothing of its own still queued, the request goes straight to the
    // (non-blocking) device; whatever the driver does not take at once goes the Qt way.
    std::size_t direct = 0;
    if (port_.bytesToWrite() == 0) {
        const ssize_t k = ::write(port_.handle(), data, n);
        if (k < 0 && errno != EAGAIN && errno != EINTR) return -4;
        direct = k > 0 ? static_cast<std::size_t>(k) : 0;
        if (direct == n) return static_cast<int>(n);
    }
    data += direct;
    n -= direct;
#else
    const std::size_t direct = 0;
#endif
    const qint64 written = port_.write(reinterpret_cast<const char*>(data), static_cast<qint64>(n));
    if (written < 0) return -4;
    port_.flush();
    return static_cast<int>(direct + static_cast<std::size_t>(written));
}

std::size_t QtSerialChannel::BytesWaiting() {
    return port_.isOpen() ? static_cast<std::size_t>(port_.bytesAvailable()) : 0;
}

int QtSerialChannel::Read(std::uint8_t* dst, std::size_t n) {
    if (!port_.isOpen()) return -3;
    const double deadline = pump_.Now() + kReadTimeout;
    while (port_.isOpen() && static_cast<std::size_t>(port_.bytesAvailable()) < n &&
           pump_.Now() < deadline) {
        pump_.WaitUntil(deadline);
    }
    if (!port_.isOpen()) return 0;
    const qint64 got = port_.read(reinterpret_cast<char*>(dst), static_cast<qint64>(n));
    return got < 0 ? 0 : static_cast<int>(got);
}

int QtSerialChannel::ErrorStatus() {
    const int bits = errorBits_ | LineErrorBits();
    errorBits_ = 0;
    return bits;
}

void QtSerialChannel::Flush() {
    if (!port_.isOpen()) return;
    port_.clear(QSerialPort::AllDirections);
    // A full input queue made Qt stop reading the device; clearing the queue does not start
    // it again, a read from the empty queue does. Without this the answer would never show.
    char none = 0;
    port_.read(&none, 1);
}

void QtSerialChannel::OnError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError) {
        errorBits_ |= link::kErrInputLost;
        // A hung-up device reads end of file for ever and keeps its read notifier firing.
        // Qt's error text for it is whatever the last system call left (often "Resource
        // temporarily unavailable"), so a hang-up the line itself reports is named as such.
        if (LineHungUp())
            GoAway(QStringLiteral("the device hung up"));
        else if (error == QSerialPort::ResourceError)
            GoAway(port_.errorString());
    }
}

// True when the device reports a hang-up or an error instead of data: what an unplugged
// USB adapter (or a closed pseudo-terminal) leaves behind.
bool QtSerialChannel::LineHungUp() const {
#ifdef Q_OS_UNIX
    if (!port_.isOpen()) return false;
    pollfd p{static_cast<int>(port_.handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return false;
#endif
}

// Closes the port that went away. Not from inside the port's own notification, which is
// still running: from the event loop, as the next thing it does.
void QtSerialChannel::GoAway(const QString& reason) {
    if (goingAway_ || !port_.isOpen()) return;
    goingAway_ = true;
    const int which = opened_;
    QMetaObject::invokeMethod(
        &port_,
        [this, which, reason] {
            if (which != opened_ || !port_.isOpen()) return;  // closed or reopened meanwhile
            Close();
            if (goneHandler_) goneHandler_(reason);
        },
        Qt::QueuedConnection);
}

// Qt's serial port no longer reports parity and framing errors; the Linux driver counts them.
// A device without counters (a pseudo-terminal) simply reports none.
int QtSerialChannel::LineErrorBits() {
    int bits = 0;
#ifdef Q_OS_LINUX
    serial_icounter_struct now{};
    if (!port_.isOpen() || !hasCounters_) return 0;
    if (::ioctl(port_.handle(), TIOCGICOUNT, &now) != 0) {
        hasCounters_ = false;  // a pseudo-terminal or an adapter without counters: ask no more
        return 0;
    }
    {
        const int overrun = now.overrun + now.buf_overrun;
        if (now.parity != counts_.parity) bits |= link::kErrParity;
        if (now.frame != counts_.frame) bits |= link::kErrFraming;
        if (overrun != counts_.overrun) bits |= link::kErrInputLost;
        counts_ = {now.parity, now.frame, overrun};
    }
#endif
    return bits;
}

}  // namespace kvor::platform

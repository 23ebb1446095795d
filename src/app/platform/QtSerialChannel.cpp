#include "app/platform/QtSerialChannel.h"

#ifdef Q_OS_UNIX
#include <unistd.h>

#include <cerrno>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace kvor::app::platform {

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

QtSerialChannel::QtSerialChannel(EventPump& pump) : pump_(pump) {
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError e) { OnError(e); });
}

QtSerialChannel::~QtSerialChannel() { Close(); }

int QtSerialChannel::Open(const QString& device, int baudRate) {
    Close();
    port_.setPortName(device);
    port_.setBaudRate(baudRate);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        const int code = OpenErrorCode(port_.error());
        port_.clearError();
        return code;
    }
    errorBits_ = 0;
    hasCounters_ = true;
    LineErrorBits();  // take the driver's counters as they stand now
    Flush();
    return 0;
}

void QtSerialChannel::Close() {
    if (port_.isOpen()) port_.close();
    port_.clearError();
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
    if (port_.isOpen()) port_.clear(QSerialPort::AllDirections);
}

void QtSerialChannel::OnError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError) {
        errorBits_ |= link::kErrInputLost;
    }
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

}  // namespace kvor::app::platform

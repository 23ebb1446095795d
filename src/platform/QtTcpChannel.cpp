#include "platform/QtTcpChannel.h"

#include <QAbstractEventDispatcher>
#include <algorithm>
#include <cstring>

#include "core/Channel.h"
#include "core/DateTime.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <ctime>
#endif

namespace kvor::platform {

namespace {

int ConnectErrorCode(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return -2;  // UnableToEstablishConnection
        case QAbstractSocket::SocketTimeoutError:
            return -11;  // TimeOutError
        default:
            return -4;  // FailedToConnect
    }
}

}  // namespace

QtTcpChannel::QtTcpChannel(link::ChannelEvents& link, core::EventPump& pump)
    : link_(link), pump_(pump) {
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] { OnReadyRead(); });
    QObject::connect(&socket_, &QTcpSocket::disconnected, &socket_, [this] { OnDisconnected(); });
}

QtTcpChannel::~QtTcpChannel() {
    reporting_ = false;
    socket_.abort();
}

int QtTcpChannel::Connect(const QString& address, int port, int timeoutMs) {
    Disconnect();
    cancelled_ = false;
    // Unbuffered: a request goes straight to the socket and an answer straight from it into
    // the link's buffer, without Qt's write notifier or a copy through its own buffer.
    socket_.connectToHost(address, static_cast<quint16>(port),
                          QIODevice::ReadWrite | QIODevice::Unbuffered);
    const double deadline = pump_.Now() + timeoutMs / 1000.0;
    while (socket_.state() != QAbstractSocket::ConnectedState &&
           socket_.state() != QAbstractSocket::UnconnectedState && !cancelled_ &&
           pump_.Now() < deadline)
        pump_.WaitUntil(deadline);
    lastReason_.clear();
    if (IsConnected()) {
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        readsWait_ = MakeReadsWait();
        drainedAt_ = -1.0;
        reporting_ = true;
        return 0;
    }
    const bool timedOut = socket_.state() != QAbstractSocket::UnconnectedState;
    const int code = timedOut ? -11 : ConnectErrorCode(socket_.error());
    if (!timedOut) lastReason_ = socket_.errorString();
    socket_.abort();
    return code;
}

void QtTcpChannel::CancelConnect() {
    cancelled_ = true;
    // A wait of the socket's thread ends to see it.
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(socket_.thread()))
        d->wakeUp();
}

void QtTcpChannel::Disconnect() {
    reporting_ = false;
    readsWait_ = false;
    held_.clear();
    socket_.abort();
}

int QtTcpChannel::Write(const std::uint8_t* data, std::size_t n) {
    if (!IsConnected()) return -8;  // "TCP WriteFailed"
    const qint64 written =
        socket_.write(reinterpret_cast<const char*>(data), static_cast<qint64>(n));
    if (written < 0) return -8;
    socket_.flush();
    return static_cast<int>(written);
}

std::size_t QtTcpChannel::BytesWaiting() {
    return static_cast<std::size_t>(held_.size() + socket_.bytesAvailable());
}

int QtTcpChannel::Read(std::uint8_t* dst, std::size_t n) {
    const std::size_t fromHeld = std::min(n, static_cast<std::size_t>(held_.size()));
    std::memcpy(dst, held_.constData(), fromHeld);
    held_.remove(0, static_cast<qsizetype>(fromHeld));
    if (fromHeld == n) return static_cast<int>(n);
    const qint64 got =
        socket_.read(reinterpret_cast<char*>(dst + fromHeld), static_cast<qint64>(n - fromHeld));
    if (got < 0) return fromHeld > 0 ? static_cast<int>(fromHeld) : -7;  // "TCP ReadFailed"
    mayHoldMore_ = static_cast<std::size_t>(got) == n - fromHeld;
    return static_cast<int>(fromHeld + static_cast<std::size_t>(got));
}

QByteArray QtTcpChannel::ReadWaiting(bool findEnd) {
    const qint64 waiting = socket_.bytesAvailable();
    if (waiting > 0) return socket_.read(waiting);
    if (!findEnd) return {};
    // Nothing to read: a read finds the end of the stream if that is what is there. The
    // socket's reads may wait, so look first without waiting.
#ifdef Q_OS_UNIX
    char probe;
    if (readsWait_ && recv(static_cast<int>(socket_.socketDescriptor()), &probe, 1,
                           MSG_PEEK | MSG_DONTWAIT) != 0)
        return {};
#endif
    return socket_.read(1);
}

void QtTcpChannel::Flush() {
    held_.clear();
    // A read that left the socket empty a moment ago leaves nothing to discard: what could
    // still come in between is no more than what could come between a check and the
    // request, and the check would cost a system call each poll.
    const bool emptied = drainedAt_ >= 0.0 && core::SteadySeconds() - drainedAt_ < kDrainedFresh;
    drainedAt_ = -1.0;
    if (emptied) return;
    ReadWaiting(false);
    NoticeClose();
}

// After the connect: the socket's reads wait (a slice at most) and its writes as well, so
// that the wait for an answer and its read are one system call, as in a blocking client.
// None of our reads asks for more than the socket holds outside such a wait.
bool QtTcpChannel::MakeReadsWait() {
#ifdef Q_OS_UNIX
    const int fd = static_cast<int>(socket_.socketDescriptor());
    if (fd < 0) return false;
    timeval slice{};
    slice.tv_usec = static_cast<suseconds_t>(kWaitSlice * 1e6);
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice) != 0)
        return false;
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
#else
    return false;
#endif
}

// The socket's own wait: the answer goes from the socket straight into the link's buffer,
// without a trip through the event loop for every poll.
int QtTcpChannel::WaitAndRead(std::uint8_t* dst, std::size_t n, double seconds) {
#ifdef Q_OS_UNIX
    if (!reporting_ || !IsConnected()) return kCannotWait;
    if (!held_.isEmpty()) return Read(dst, n);
    if (!readsWait_ || seconds < kWaitSlice) {
        // A shorter wait than the socket's own: watch it for that long.
        const int fd = static_cast<int>(socket_.socketDescriptor());
        if (fd < 0) return kCannotWait;
        pollfd watch{fd, POLLIN, 0};
        seconds = std::clamp(seconds, 0.0, kWaitSlice);
        timespec limit{};
        limit.tv_nsec = static_cast<long>(seconds * 1e9);
        const int ready = ppoll(&watch, 1, &limit, nullptr);
        if (ready <= 0) return ready < 0 && errno != EINTR ? kCannotWait : 0;
    }
    const int got = Read(dst, n);
    if (got >= 0 && static_cast<std::size_t>(got) < n) drainedAt_ = core::SteadySeconds();
    NoticeClose();  // a read that found the end of the stream reports it to the link
    return got >= 0 && IsConnected() ? got : kCannotWait;
#else
    (void)dst;
    (void)n;
    (void)seconds;
    return kCannotWait;
#endif
}

void QtTcpChannel::OnReadyRead() {
    mayHoldMore_ = true;
    if (reporting_) link_.OnTcpEvent(link::kTcpDataReady);
    // What the link had no room for stays here for later reads, as a buffered socket would
    // keep it; reading it also lets the socket find the server's close behind it.
    // A sensor that floods the line while nobody asks is held to a bound: the next
    // exchange discards what waits anyway.
    if (mayHoldMore_) {
        const QByteArray more = ReadWaiting(true);
        const qsizetype room = std::max<qsizetype>(0, kHoldLimit - held_.size());
        held_.append(more.constData(), std::min(room, more.size()));
    }
    NoticeClose();
}

// An unbuffered socket learns of the server's close when a read finds the end of the
// stream; it then resets itself without a disconnected() signal.
void QtTcpChannel::NoticeClose() {
    if (socket_.state() == QAbstractSocket::UnconnectedState) OnDisconnected();
}

void QtTcpChannel::OnDisconnected() {
    if (!reporting_) return;
    reporting_ = false;
    link_.OnTcpEvent(link::kTcpDisconnect);
}

}  // namespace kvor::platform

/*
 * Carries the link's bytes over a TCP socket. Connect blocks its caller in a local event loop
 * until the socket connects, fails or times out; reads and writes afterwards return at once.
 * Socket signals become link events only while reporting_ is set, which holds from a successful
 * Connect until the connection ends on either side.
 */
#include "app/platform/QtTcpChannel.h"

#include <QEventLoop>
#include <QTimer>

#include "link/Link.h"

namespace kvor::app::platform {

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

QtTcpChannel::QtTcpChannel(link::Link& link) : link_(link) {
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] { OnReadyRead(); });
    QObject::connect(&socket_, &QTcpSocket::disconnected, &socket_, [this] { OnDisconnected(); });
}

QtTcpChannel::~QtTcpChannel() {
    // Cleared before the abort, which can emit disconnected and would otherwise call into the link
    // during destruction.
    reporting_ = false;
    socket_.abort();
}

int QtTcpChannel::Connect(const QString& address, int port, int timeoutMs) {
    Disconnect();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket_, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket_.connectToHost(address, static_cast<quint16>(port));
    // An attempt that has already failed or succeeded skips the loop, since a quit sent before
    // exec is lost.
    if (socket_.state() != QAbstractSocket::ConnectedState &&
        socket_.state() != QAbstractSocket::UnconnectedState) {
        timer.start(timeoutMs);
        loop.exec();
    }
    if (IsConnected()) {
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        reporting_ = true;
        return 0;
    }
    // Read before the abort resets the state: a socket still looking up or connecting means the
    // timer ended the wait, hence -11.
    const bool timedOut = socket_.state() != QAbstractSocket::UnconnectedState;
    const int code = timedOut ? -11 : ConnectErrorCode(socket_.error());
    socket_.abort();
    return code;
}

void QtTcpChannel::Disconnect() {
    reporting_ = false;
    socket_.abort();
}

int QtTcpChannel::Write(const std::uint8_t* data, std::size_t n) {
    if (!IsConnected()) return -8;  // "TCP WriteFailed"
    const qint64 written =
        socket_.write(reinterpret_cast<const char*>(data), static_cast<qint64>(n));
    if (written < 0) return -8;
    socket_.flush();
    // Counts bytes the socket accepted, not bytes the peer received.
    return static_cast<int>(written);
}

std::size_t QtTcpChannel::BytesWaiting() {
    return static_cast<std::size_t>(socket_.bytesAvailable());
}

// Does not wait: the result may be less than n, down to 0.
int QtTcpChannel::Read(std::uint8_t* dst, std::size_t n) {
    const qint64 got = socket_.read(reinterpret_cast<char*>(dst), static_cast<qint64>(n));
    return got < 0 ? -7 : static_cast<int>(got);  // "TCP ReadFailed"
}

void QtTcpChannel::Flush() {
    if (socket_.bytesAvailable() > 0) socket_.readAll();
}

void QtTcpChannel::OnReadyRead() {
    if (reporting_) link_.OnTcpEvent(link::kTcpDataReady);
}

void QtTcpChannel::OnDisconnected() {
    if (!reporting_) return;
    // Cleared before the call, so a Connect made from the link's handler keeps its own reporting.
    reporting_ = false;
    link_.OnTcpEvent(link::kTcpDisconnect);
}

}  // namespace kvor::app::platform

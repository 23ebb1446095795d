#pragma once
#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <atomic>

#include "core/Channel.h"
#include "core/EventPump.h"

namespace kvor::platform {

// The TCP conversation with the sensor, the sensor being the server. Received data and the
// server's disconnect are reported to the link while events are dispatched. One object lives
// for the whole run and connects anew, so the link's pointer to it stays valid.
class QtTcpChannel : public link::Channel {
  public:
    QtTcpChannel(link::ChannelEvents& link, core::EventPump& pump);
    ~QtTcpChannel() override;

    // Connects within timeoutMs, waiting in the event pump like every other wait, so that what
    // was shown meanwhile reaches the window and a Cancel posted meanwhile runs. Called on the
    // thread that owns the channel, the sensor thread: the wait is that thread's, never the
    // window's. 0 on success, else the TCP error code (-11 time-out, -2 refused, -4 anything
    // else).
    int Connect(const QString& address, int port, int timeoutMs);
    // Ends a Connect that still waits; it then fails with the time-out code. Any thread.
    void CancelConnect();
    // Ends the conversation from our side; the link is not told (it did it).
    void Disconnect();
    bool IsConnected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    // The system's words for why the last connect failed; empty after a success.
    QString LastReason() const { return lastReason_; }

    int Write(const std::uint8_t* data, std::size_t n) override;
    std::size_t BytesWaiting() override;
    int Read(std::uint8_t* dst, std::size_t n) override;
    int ErrorStatus() override { return 0; }
    void Flush() override;
    int WaitAndRead(std::uint8_t* dst, std::size_t n, double seconds) override;

    // Received bytes kept for the link at most (sixteen receive buffers).
    static constexpr qsizetype kHoldLimit = 16 * 2048;

  private:
    void OnReadyRead();
    void OnDisconnected();
    void NoticeClose();
    bool MakeReadsWait();
    // What the socket holds now, without waiting; findEnd: nothing there may be the end of
    // the stream, and a read is to find it.
    QByteArray ReadWaiting(bool findEnd);

    // A read that left the socket empty less than this long ago (seconds) spares the next
    // exchange its clearing of stale input.
    static constexpr double kDrainedFresh = 0.001;

    link::ChannelEvents& link_;
    core::EventPump& pump_;
    QTcpSocket socket_;
    bool reporting_ = false;  // events go to the link only while a conversation stands
    QByteArray held_;         // received bytes the link had no room for yet
    QString lastReason_;
    bool mayHoldMore_ = false;             // the socket may still hold bytes after the link's read
    bool readsWait_ = false;               // a read waits for data up to kWaitSlice
    double drainedAt_ = -1.0;              // when a read last left the socket empty, or -1
    std::atomic<bool> cancelled_ = false;  // the Connect under way is to give up
};

}  // namespace kvor::platform

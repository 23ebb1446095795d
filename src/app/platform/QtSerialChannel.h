#pragma once
#include <QSerialPort>
#include <QString>

#include "app/platform/EventPump.h"
#include "link/Channel.h"

namespace kvor::app::platform {

// An RS-232 port: 8 data bits, no parity, 1 stop bit, no handshake. One object lives for the
// whole run and is opened and closed again, so the link's pointer to it stays valid.
class QtSerialChannel : public link::Channel {
  public:
    explicit QtSerialChannel(EventPump& pump);
    ~QtSerialChannel() override;

    // Opens the device at the given baud rate with both queues flushed. 0 on success, else the
    // serial error code (-2 no such device, -7 cannot open, -1 anything else).
    int Open(const QString& device, int baudRate);
    void Close();
    bool IsOpen() const { return port_.isOpen(); }

    int Write(const std::uint8_t* data, std::size_t n) override;
    std::size_t BytesWaiting() override;
    // Waits up to the read time-out for n bytes, sleeping in the event pump.
    int Read(std::uint8_t* dst, std::size_t n) override;
    int ErrorStatus() override;
    void Flush() override;

    static constexpr double kReadTimeout = 1.5;

  private:
    void OnError(QSerialPort::SerialPortError error);
    int LineErrorBits();

    EventPump& pump_;
    QSerialPort port_;
    int errorBits_ = 0;
    bool hasCounters_ = true;  // the driver counts line errors
    struct LineCounts {
        int parity = 0, frame = 0, overrun = 0;
    } counts_;
};

}  // namespace kvor::app::platform

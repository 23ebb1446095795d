#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/Channel.h"
#include "core/ChannelHost.h"
#include "core/ConnectionState.h"
#include "core/EventPump.h"
#include "core/RunControl.h"
#include "core/StatusText.h"

namespace kvor::link {

inline constexpr std::size_t kBufferSize = 2048;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kMaxDataLength = kBufferSize - kHeaderSize;  // 2040
inline constexpr std::uint8_t kStartByte = 0x55;

// Time limits of the waits, seconds.
inline constexpr double kHeaderLimitRs232 = 1.5;
inline constexpr double kHeaderLimitTcp = 2.0;
inline constexpr double kDataLimit = 1.5;

// Texts of the link.
inline constexpr const char* kTextTimeout = "TIMEOUT!";
inline constexpr const char* kTextInputLost = " COMM ERROR: INPUT LOST!";
inline constexpr const char* kTextParity = " COMM ERROR: PARITY!";
inline constexpr const char* kTextFraming = " COMM ERROR: FRAMING!";
inline constexpr const char* kTextBadHeader = "ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!";
inline constexpr const char* kTextBadData = "ATTENTION! RECEIVED DATA FRAME IS INCORRECT!";
inline constexpr const char* kTextInvalidOrder = "INVALIDE ORDER NUMBER!";
inline constexpr const char* kTextReduceBaud = "COMM ERROR! YOU MAY REDUCE BAUDRATE!";
// An error answer with a code of its own: the text names the code ("ERROR ANSWER 0x07").
inline constexpr const char* kTextErrorAnswer = "ERROR ANSWER 0x";
inline constexpr const char* kTextServerClosed = "SERVER HAS CLOSED CONNECTION!";
inline constexpr const char* kTextBusy = "SENSOR BUSY! PLEASE REPEAT WHEN THE REQUEST HAS ENDED!";
inline constexpr const char* kTextPortGone =
    "RS232 PORT LOST! PLUG THE ADAPTER IN AND CONNECT AGAIN!";
inline constexpr const char* kTextConnectCancelled = "Connect cancelled!";

// The header of the current frame.
struct LinkHeader {
    std::uint8_t startByte = kStartByte;
    std::uint8_t order = 1;
    std::uint16_t parameter = 0;
    std::uint16_t dataLength = 0;
    std::uint8_t dataChecksum = 0;
    std::uint8_t headerChecksum = 0;
};

using TxBuffer = std::array<std::uint8_t, kBufferSize>;
using RxBuffer = std::array<std::uint8_t, kBufferSize>;

// The request/response exchange with the sensor. One exchange at a time: the buffers and
// the header are shared, and waits dispatch events, so a callback that runs inside a wait
// and tries to talk to the sensor is refused instead of nesting.
class Link : public ChannelEvents {
  public:
    Link(core::ConnectionState& conn, core::StatusText& status, measure::RunControl& run,
         core::EventPump& pump)
        : conn_(conn), status_(status), run_(run), pump_(pump) {}

    // The platform's channels; each exchange uses the one named by the communication type.
    void SetHost(ChannelHost* host) { host_ = host; }
    // The channel of the current communication type; null while it is not open.
    Channel* CurrentChannel() const;

    // Builds a request in TxBuffer and fills LinkHeader. Ignored while an exchange waits.
    void PrepareRequest(std::uint8_t order, std::uint16_t parameter, const std::uint8_t* data,
                        std::uint16_t length);
    // Sends sendLength bytes of TxBuffer and waits for the answer. 1 on success, -1 on failure
    // with the reason in the status text.
    int ExchangeRequest(std::size_t sendLength);
    int ReceiveHeader(std::uint8_t& order, std::uint16_t& parameter, std::uint16_t& length,
                      std::uint8_t& dataChecksum);
    int ReceiveData(std::uint16_t length);

    // Called by the TCP channel while events are dispatched.
    void OnTcpEvent(int event) override;
    // Called by the serial channel, while events are dispatched, when the open port went
    // away (it hung up: an unplugged USB adapter) and was closed. The port counts as closed;
    // the next exchange, unless a port was opened again meanwhile, reports the lost input.
    void OnSerialGone() override;

    // Runs when the open channel goes away by itself: the serial port hung up (commType 0)
    // or the server closed the TCP connection (commType 1). The status text says so already.
    using LostHandler = std::function<void(std::uint16_t commType)>;
    void SetLostHandler(LostHandler handler) { lostHandler_ = std::move(handler); }

    // Told when the sensor is gone: an exchange timed out, its channel is not open, or the
    // server closed the connection. Not told of a cancelled or refused exchange or of a
    // garbled answer.
    void SetSensorLostHandler(std::function<void()> handler) { sensorLost_ = std::move(handler); }
    // Called when an exchange succeeds again after the identified sensor was lost (a time-out
    // leaves the channel open, and the sensor may answer the next request).
    void SetSensorBackHandler(std::function<void()> handler) { sensorBack_ = std::move(handler); }
    // True while an exchange waits, and for the whole of a flash sequence except its own
    // requests: whoever would talk to the sensor then shows kTextBusy instead.
    bool Busy() const { return busy_ || (run_.flashSequence && !flashStep_); }

    // How the last exchange ended.
    enum class Failure {
        None,       // it succeeded
        Busy,       // refused: another exchange or a flash sequence was running
        NoAnswer,   // no complete answer: a time-out, a line error, a channel that is not
                    // open or went away, a cancelled wait
        BadAnswer,  // an answer came but was garbled, or the sensor answered with an error
    };
    Failure LastFailure() const { return lastFailure_; }

    // Lets the running flash sequence's own request through while it lives.
    class FlashStep {
      public:
        explicit FlashStep(Link& link) : link_(link) { link_.flashStep_ = true; }
        ~FlashStep() { link_.flashStep_ = false; }
        FlashStep(const FlashStep&) = delete;
        FlashStep& operator=(const FlashStep&) = delete;

      private:
        Link& link_;
    };

    LinkHeader header;
    TxBuffer tx{};
    RxBuffer rx{};

    // Data bytes of the answer (from byte 8 of the receive buffer).
    const std::uint8_t* Data() const { return rx.data() + kHeaderSize; }

  private:
    enum class WaitResult { Complete, TimedOut, Abandoned };
    WaitResult Wait(std::size_t needed, double limit);
    bool WaitOnChannel(double deadline);
    // While the channel waits by itself: how often what was posted to this thread is
    // delivered, and how often all events are, seconds.
    static constexpr double kPostedPeriod = 0.005;
    static constexpr double kDispatchPeriod = 0.05;
    double nextDispatch_ = 0.0;
    double nextFullDispatch_ = 0.0;
    // A serial wait wakes this much before the rest of the answer can be there and waits for
    // it in the event loop: a sleep's own lateness would otherwise add to every poll.
    static constexpr double kNapMargin = 0.0005;
    void AppendErrorBits(int status);

    core::ConnectionState& conn_;
    core::StatusText& status_;
    measure::RunControl& run_;
    core::EventPump& pump_;
    ChannelHost* host_ = nullptr;
    bool busy_ = false;
    bool flashStep_ = false;
    int goneBits_ = 0;  // error bits of a serial port that went away, for the next exchange
    LostHandler lostHandler_;
    bool timedOut_ = false;   // the current exchange ran out of time
    bool badAnswer_ = false;  // the current exchange's answer was garbled or an error answer
    Failure lastFailure_ = Failure::None;
    std::function<void()> sensorLost_;
    std::function<void()> sensorBack_;
};

}  // namespace kvor::link

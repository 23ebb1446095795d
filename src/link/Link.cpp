#include "link/Link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/Crc8.h"

namespace kvor::link {

void Link::PrepareRequest(std::uint8_t order, std::uint16_t parameter, const std::uint8_t* data,
                          std::uint16_t length) {
    if (Busy()) return;  // the exchange under way still needs the header; it refuses itself
    length = static_cast<std::uint16_t>(std::min<std::size_t>(length, kMaxDataLength));
    tx[0] = kStartByte;
    tx[1] = order;
    tx[2] = static_cast<std::uint8_t>(parameter);
    tx[3] = static_cast<std::uint8_t>(parameter >> 8);
    tx[4] = static_cast<std::uint8_t>(length);
    tx[5] = static_cast<std::uint8_t>(length >> 8);
    tx[6] = kCrc8Start;
    if (length > 0 && data != nullptr) {
        std::memcpy(tx.data() + kHeaderSize, data, length);
        tx[6] = Crc8(tx.data(), kHeaderSize, length);
    }
    tx[7] = Crc8(tx.data(), 0, 7);
    header = LinkHeader{kStartByte, order, parameter, length, tx[6], tx[7]};
}

Channel* Link::CurrentChannel() const {
    if (host_ == nullptr) return nullptr;
    return conn_.commType == core::kCommRs232 ? host_->Serial() : host_->Tcp();
}

int Link::ExchangeRequest(std::size_t sendLength) {
    if (Busy()) {
        status_ = kTextBusy;
        lastFailure_ = Failure::Busy;
        return -1;
    }
    busy_ = true;
    timedOut_ = false;
    badAnswer_ = false;
    rx.fill(0);
    sendLength = std::min(sendLength, kBufferSize);
    conn_.rxCount = 0;
    Channel* const channel = CurrentChannel();
    if (Channel* ch = channel) {
        // Bytes left over from before the request (a late answer, triggered frames the
        // sensor sent on its own) must not be taken for the answer: discard them, on TCP too.
        ch->Flush();
        ch->Write(tx.data(), sendLength);  // a failed write shows as a time-out
    }
    int result =
        ReceiveHeader(header.order, header.parameter, header.dataLength, header.dataChecksum);
    if (result == 1 && header.dataLength > 0) result = ReceiveData(header.dataLength);
    busy_ = false;
    lastFailure_ = result == 1  ? Failure::None
                   : badAnswer_ ? Failure::BadAnswer
                                : Failure::NoAnswer;
    if (result != 1 && sensorLost_ &&
        (timedOut_ || channel == nullptr || CurrentChannel() == nullptr))
        sensorLost_();
    if (result == 1 && conn_.linkLost && !conn_.connecting && sensorBack_) sensorBack_();
    return result;
}

Link::WaitResult Link::Wait(std::size_t needed, double limit) {
    const bool serial = conn_.commType == core::kCommRs232;
    const double start = pump_.Now();
    auto count = [&] {
        if (serial) {
            // What the buffer will hold of the bytes waiting in the port (which may keep up to
            // its input cap): never more than the buffer's size.
            Channel* ch = CurrentChannel();
            conn_.rxCount = ch ? static_cast<std::uint32_t>(
                                     std::min<std::size_t>(ch->BytesWaiting(), kBufferSize))
                               : 0;
        }
        return conn_.rxCount;
    };
    // Each pass sleeps in the event loop, which dispatches what is pending before it sleeps
    // and what woke it (on TCP the channel's own wait, see WaitOnChannel); data that are
    // complete already (behind their header) need no pass: their events are dispatched by
    // the next wait.
    // Without a channel (the server closed, the line hung up, before the request or while it
    // waits) the answer cannot come: the wait ends as its time-out would, without its length,
    // so that a sequence of steps against a sensor that is gone fails step by step at once.
    auto gone = [&] { return CurrentChannel() == nullptr; };
    for (;;) {
        count();
        const bool enough = conn_.rxCount >= needed;
        if (!enough && pump_.Now() - start > limit) break;
        if (run_.stopRequest == 1 || conn_.cancelConnect) return WaitResult::Abandoned;
        if (enough || gone()) break;
        const double deadline = start + limit + 0.001;  // just past the limit, to notice it
        if (!serial && WaitOnChannel(deadline)) continue;
        if (gone()) break;  // the channel's own wait found it closed
        if (serial && conn_.rxCount > 0) {
            // Part of the answer is there and the rest cannot arrive faster than the line
            // brings it (10 bits a byte): sleep that long, at most 10 ms so the window stays
            // responsive, instead of waking for every byte. A device that delivers whole
            // answers at once never gets here.
            const double missing = static_cast<double>(needed - conn_.rxCount);
            const double transfer = missing * 10.0 / core::BaudRateOf(conn_.baudIndex);
            const double nap = std::min({transfer - kNapMargin, 0.010, deadline - pump_.Now()});
            if (nap > 0.0002) pump_.Sleep(nap);
        }
        pump_.WaitUntil(deadline);
    }
    return conn_.rxCount >= needed ? WaitResult::Complete : WaitResult::TimedOut;
}

// On TCP the channel waits on its socket by itself, as a blocking client would, and the
// answer lands in the buffer without a pass through the event loop. What was posted to this
// thread (requests, what the window is to show) is still delivered every few milliseconds
// across the waits, between the polls of a loop too, not only within one; timers and the
// other events less often, as a whole pass of the event loop costs many polls' time when
// many sensors share the cores.
// False when the channel cannot wait by itself; the caller then waits in the event loop.
bool Link::WaitOnChannel(double deadline) {
    Channel* ch = CurrentChannel();
    if (ch == nullptr || conn_.rxCount >= kBufferSize) return false;
    const double now = pump_.Now();
    if (now >= nextDispatch_) {
        nextDispatch_ = now + kPostedPeriod;
        if (now >= nextFullDispatch_) {
            nextFullDispatch_ = now + kDispatchPeriod;
            pump_.Dispatch();
        } else {
            pump_.DispatchPosted();
        }
        return true;
    }
    // The channel waits a slice at most, so the posted work is at most a slice late.
    const int n = ch->WaitAndRead(rx.data() + conn_.rxCount, kBufferSize - conn_.rxCount,
                                  deadline - now);
    if (n == Channel::kCannotWait) return false;
    conn_.rxCount += static_cast<std::uint32_t>(n);
    return true;
}

void Link::AppendErrorBits(int status) {
    if (status & kErrInputLost) status_ += kTextInputLost;
    if (status & kErrParity) status_ += kTextParity;
    if (status & kErrFraming) status_ += kTextFraming;
}

int Link::ReceiveHeader(std::uint8_t& order, std::uint16_t& parameter, std::uint16_t& length,
                        std::uint8_t& dataChecksum) {
    const bool serial = conn_.commType == core::kCommRs232;
    WaitResult w = Wait(kHeaderSize, serial ? kHeaderLimitRs232 : kHeaderLimitTcp);
    if (w == WaitResult::Abandoned) {
        if (conn_.cancelConnect) status_ = kTextConnectCancelled;
        return -1;
    }
    timedOut_ = w == WaitResult::TimedOut;
    int errorStatus = 0;
    Channel* ch = serial ? CurrentChannel() : nullptr;
    if (ch != nullptr) {
        errorStatus = ch->ErrorStatus();
        ch->Read(rx.data(), kHeaderSize);  // after a time-out this waits the port's time-out
    } else if (serial) {
        errorStatus = goneBits_;  // the port went away since the last exchange
    }
    goneBits_ = 0;  // reported once; a port opened anew starts clean
    const bool timedOut = w == WaitResult::TimedOut;
    if (timedOut || errorStatus > 0) {
        if (timedOut) status_ = kTextTimeout;
        AppendErrorBits(errorStatus);
        return -1;
    }
    int result;
    const std::uint16_t announced = static_cast<std::uint16_t>(rx[4] | (rx[5] << 8));
    // A header that announces more data than the buffer holds can only be hostile or broken:
    // on RS-232 it is rejected here so that nothing is read past the buffer.
    const bool fits = !serial || announced <= kMaxDataLength;
    if (Crc8(rx.data(), 0, kHeaderSize) == 0 && rx[0] == kStartByte && fits) {
        order = rx[1];
        parameter = static_cast<std::uint16_t>(rx[2] | (rx[3] << 8));
        length = announced;
        dataChecksum = rx[6];
        result = 1;
    } else {
        status_ = kTextBadHeader;
        badAnswer_ = true;
        result = -1;
    }
    if (order == 0) {
        if (parameter == 0) status_ = kTextInvalidOrder;
        if (parameter == 0x19) status_ = kTextReduceBaud;
        if (parameter != 0 && parameter != 0x19) {
            // Without a text of its own the previous one (a success) would stay on screen.
            char code[8];
            std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(parameter));
            status_ = kTextErrorAnswer;
            status_ += code;
        }
        badAnswer_ = true;
        result = -1;
    }
    return result;
}

int Link::ReceiveData(std::uint16_t length) {
    const bool serial = conn_.commType == core::kCommRs232;
    // On TCP the data arrive behind the header from byte 0 of the buffer; a frame that
    // announces more than the buffer holds never completes and ends as a time-out.
    const std::size_t needed = serial ? length : kHeaderSize + std::size_t{length};
    WaitResult w = Wait(needed, kDataLimit);
    if (w == WaitResult::Abandoned) {
        if (conn_.cancelConnect) status_ = kTextConnectCancelled;
        return -1;
    }
    timedOut_ = w == WaitResult::TimedOut;
    const std::size_t n = std::min<std::size_t>(length, kMaxDataLength);
    int errorStatus = 0;
    Channel* ch = serial ? CurrentChannel() : nullptr;
    if (ch != nullptr) {
        errorStatus = ch->ErrorStatus();
        ch->Read(rx.data() + kHeaderSize, n);
    }
    if (w == WaitResult::TimedOut || errorStatus > 0) {
        if (w == WaitResult::TimedOut) status_ = kTextTimeout;
        AppendErrorBits(errorStatus);
        return -1;
    }
    if (Crc8(rx.data(), kHeaderSize, n) == header.dataChecksum) return 1;
    status_ = kTextBadData;
    badAnswer_ = true;
    return -1;
}

void Link::OnSerialGone() {
    status_ = kTextPortGone;
    conn_.comOpen = 0;
    goneBits_ |= kErrInputLost;
    if (lostHandler_) lostHandler_(core::kCommRs232);
    if (sensorLost_) sensorLost_();
}

void Link::OnTcpEvent(int event) {
    if (event == kTcpDisconnect) {
        status_ = kTextServerClosed;
        conn_.tcpHandle = 0;
        conn_.tcpOpen = 0;
        if (lostHandler_) lostHandler_(core::kCommTcp);
        if (sensorLost_) sensorLost_();
    } else if (event == kTcpDataReady && host_ != nullptr && host_->Tcp() != nullptr) {
        const std::size_t room = kBufferSize - std::min<std::size_t>(conn_.rxCount, kBufferSize);
        if (room == 0) return;
        int n = host_->Tcp()->Read(rx.data() + conn_.rxCount, room);
        if (n > 0) conn_.rxCount += static_cast<std::uint32_t>(n);
    }
}

}  // namespace kvor::link

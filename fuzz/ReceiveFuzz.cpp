// Feeds any bytes to the link's receive path on both channel kinds: a few exchanges in a
// row, each with bytes left over from before the request, an answer in timed pieces,
// serial error bits and a closed TCP conversation. Every exchange must end with a result;
// a success must be exactly the bytes that came after the request, and a failure must say
// why (only an error answer with an unknown code leaves the text as it was).
#include <cstring>
#include <vector>

#include "FuzzRig.h"
#include "FuzzTarget.h"
#include "link/Crc8.h"

using kvor::fuzz::Bytes;
using kvor::fuzz::Fail;
using kvor::fuzz::FuzzInput;
using kvor::fuzz::FuzzRig;

namespace {

struct Arrivals {
    // Bytes that arrived after each flush of the channel, by flush count.
    std::vector<Bytes> sinceFlush;
    void Add(int flushes, const Bytes& bytes) {
        if (sinceFlush.size() <= static_cast<std::size_t>(flushes)) sinceFlush.resize(flushes + 1);
        auto& to = sinceFlush[flushes];
        to.insert(to.end(), bytes.begin(), bytes.end());
    }
    Bytes After(int flushes) const {
        return static_cast<std::size_t>(flushes) < sinceFlush.size() ? sinceFlush[flushes]
                                                                     : Bytes{};
    }
};

void CheckSuccess(FuzzRig& rig, const Bytes& arrived) {
    const auto& rx = rig.link.rx;
    if (rig.link.header.order == 0) Fail();  // an error answer is never a success
    const std::size_t frame = kvor::link::kHeaderSize + rig.link.header.dataLength;
    if (frame > kvor::link::kBufferSize || arrived.size() < frame) Fail();
    if (std::memcmp(rx.data(), arrived.data(), frame) != 0) Fail();
    if (kvor::link::Crc8(rx.data(), 0, kvor::link::kHeaderSize) != 0 ||
        rx[0] != kvor::link::kStartByte)
        Fail();
}

void CheckFailure(FuzzRig& rig) {
    if (!rig.sys.status.Empty()) return;
    const auto& rx = rig.link.rx;
    const bool errorAnswer = kvor::link::Crc8(rx.data(), 0, kvor::link::kHeaderSize) == 0 &&
                             rx[0] == kvor::link::kStartByte && rx[1] == 0;
    if (!errorAnswer) Fail();
}

}  // namespace

KVOR_FUZZ_TARGET(receive) {
    FuzzInput in(data, size);
    const std::uint8_t mode = in.Byte();
    const bool serial = mode & 1;
    FuzzRig rig(serial);
    auto& wire = rig.Wire();
    const bool drip = (mode & 2) != 0;
    Arrivals arrivals;
    // Bytes that arrive at time t (or one per millisecond from t), each noted under the
    // flush it came after.
    auto arrive = [&](const Bytes& bytes, double t) {
        const std::size_t step = drip ? 1 : bytes.size();
        for (std::size_t i = 0; i < bytes.size(); i += step) {
            const Bytes part(bytes.begin() + i, bytes.begin() + std::min(i + step, bytes.size()));
            rig.pump.At(t + 0.001 * i, [&, part] {
                arrivals.Add(wire.flushes, part);
                wire.Deliver(part, rig.pump.now);
            });
        }
    };

    for (int exchange = 0; exchange < 6 && !in.Empty(); ++exchange) {
        const std::uint8_t order = static_cast<std::uint8_t>(in.Byte() % 255 + 1);
        const std::uint8_t flags = in.Byte();
        const Bytes stale = in.Piece();
        const int pieces = in.Byte() % 8;
        std::vector<std::pair<double, Bytes>> answer;
        for (int i = 0; i < pieces; ++i) {
            const double delay = in.Byte() * 0.02;  // up to about 5 s after the request
            answer.emplace_back(delay, in.Piece());
        }
        arrive(stale, rig.pump.now);
        rig.pump.Dispatch();
        wire.responder = [&](const Bytes&) {
            for (const auto& [delay, piece] : answer) arrive(piece, rig.pump.now + delay);
            if (flags & 1) {
                rig.pump.At(rig.pump.now + (flags >> 4) * 0.1, [&, flags] {
                    wire.errorBits = flags & (kvor::link::kErrInputLost | kvor::link::kErrParity |
                                              kvor::link::kErrFraming | 0x02);
                });
            }
            if ((flags & 2) && !serial)
                rig.pump.At(rig.pump.now + (flags >> 4) * 0.1,
                            [&] { rig.link.OnTcpEvent(kvor::link::kTcpDisconnect); });
            return Bytes{};
        };

        rig.sys.status.Clear();
        rig.link.PrepareRequest(order, 0, nullptr, 0);
        const int result = rig.link.ExchangeRequest(kvor::link::kHeaderSize);
        if (rig.link.Busy() || rig.sys.conn.rxCount > kvor::link::kBufferSize) Fail();
        if (result == 1)
            CheckSuccess(rig, arrivals.After(wire.flushes));
        else if (result == -1)
            CheckFailure(rig);
        else
            Fail();
    }
    return 0;
}

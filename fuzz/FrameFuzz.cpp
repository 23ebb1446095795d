// Feeds any bytes to the link as the sensor's answer, on both channel kinds and in random
// pieces, then decodes the data as a measurement frame. The exchange must end with a
// result, never read or write past its buffers.
#include <cstddef>
#include <cstdint>

#include "FuzzTarget.h"
#include "core/MeasurementFrame.h"
#include "core/System.h"
#include "support/Fakes.h"

using kvor::test::Bytes;

KVOR_FUZZ_TARGET(frame) {
    if (size < 2) return 0;
    const bool serial = data[0] & 1;
    const std::size_t split = data[1];
    const Bytes answer(data + 2, data + size);

    kvor::core::System sys;
    kvor::test::FakePump pump;
    kvor::test::FakeHost host(pump);
    kvor::link::Link link(sys.conn, sys.status, sys.run, pump);
    link.SetHost(&host);
    host.tcp.onArrival = [&] { link.OnTcpEvent(kvor::link::kTcpDataReady); };
    sys.conn.commType = serial ? kvor::core::kCommRs232 : kvor::core::kCommTcp;
    host.OpenSerial(1, 115200);
    host.ConnectTcp("127.0.0.1", 1, 4000);
    kvor::test::FakeChannel& wire = serial ? host.serial : host.tcp;
    wire.responder = [&](const Bytes&) {
        const std::size_t cut = std::min(split, answer.size());
        wire.Deliver(Bytes(answer.begin() + static_cast<long>(cut), answer.end()), pump.now + 0.1);
        return Bytes(answer.begin(), answer.begin() + static_cast<long>(cut));
    };
    link.PrepareRequest(8, 0, nullptr, 0);
    const int result = link.ExchangeRequest(8);
    if (result != 1 && result != -1) kvor::fuzz::Fail();
    kvor::measure::MeasurementFrame frame;
    frame.Unpack(link.Data());
    return 0;
}

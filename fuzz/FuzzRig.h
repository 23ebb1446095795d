#pragma once
// The records, a link and the test fakes wired together as the application does, with a
// sensor whose answers come from the fuzz input.
#include "FuzzInput.h"
#include "core/System.h"
#include "link/Context.h"
#include "support/Fakes.h"

namespace kvor::fuzz {

using test::Bytes;

struct FuzzRig {
    explicit FuzzRig(bool serial) {
        link.SetHost(&host);
        host.tcp.onArrival = [this] { link.OnTcpEvent(link::kTcpDataReady); };
        sys.conn.commType = serial ? core::kCommRs232 : core::kCommTcp;
        if (serial) {
            host.OpenSerial(1, 115200);
            sys.conn.comOpen = 1;
        } else {
            host.ConnectTcp("127.0.0.1", 10001, 4000);
            sys.conn.tcpOpen = 1;
        }
    }

    test::FakeChannel& Wire() {
        return sys.conn.commType == core::kCommRs232 ? host.serial : host.tcp;
    }

    // Every request is answered from the input. One answer is a flags byte, the parameter
    // word and a data piece:
    //   bit 0: the piece goes on the wire as it is, not wrapped in a frame;
    //   bit 1: the frame carries the order in the next byte instead of the request's;
    //   bit 2: no answer at all;
    //   bit 3: the answer arrives one byte per millisecond.
    // Once the input is used up the sensor is silent.
    void AnswerFromInput(FuzzInput& in) {
        Wire().responder = [this, &in](const Bytes& request) -> Bytes {
            if (in.Empty()) return {};
            const std::uint8_t flags = in.Byte();
            const std::uint8_t order = (flags & 2) ? in.Byte() : request.at(1);
            const std::uint16_t parameter = in.Word();
            const Bytes piece = in.Piece();
            Wire().drip = (flags & 8) != 0;
            if (flags & 4) return {};
            return (flags & 1) ? piece : test::Frame(order, parameter, piece);
        };
    }

    core::System sys;
    test::FakePump pump;
    test::FakeHost host{pump};
    test::FakeUi ui;
    link::Link link{sys.conn, sys.status, sys.run, pump};
    link::Context ctx{sys, link, ui, pump, host};
};

}  // namespace kvor::fuzz

#pragma once
// The records, a link and the fakes wired together, as the application object does.
#include <gtest/gtest.h>

#include <cstring>

#include "core/CalibrationHeader.h"
#include "core/HardwareInfo.h"
#include "core/MeasurementFrame.h"
#include "core/ParameterSet.h"
#include "core/System.h"
#include "link/Context.h"
#include "support/Fakes.h"

namespace kvor::test {

// The sensor's answer to a measurement request (order 8) carrying the given frame.
inline Bytes MeasurementAnswer(const measure::MeasurementFrame& frame) {
    const auto b = frame.Pack();
    return Frame(8, 0, Bytes(b.begin(), b.end()));
}

// A sensor that answers the identification and parameter orders from a few fields.
struct ScriptedSensor {
    std::string firmwareText = "K-VOR-MX.V410.R01 16-Jun-2015 CCD4096";
    std::uint16_t serial = 1234;
    services::HardwareInfo hw = [] {
        services::HardwareInfo h;
        h.firmwareVersion = 410;
        h.pixelCount = 2048;
        h.lastPixel = 2048;
        h.videoFullScale = 1024;
        h.serialNo = 1234;
        return h;
    }();
    services::CalibrationHeader calib = [] {
        services::CalibrationHeader h;
        h.umSlope = 204800;
        h.serialNo = 1234;
        h.umRange = 45000;
        return h;
    }();
    params::ParameterSet ram;
    std::map<int, Bytes> overrides;  // order -> answer bytes used instead
    std::vector<int> silentOrders;   // orders that get no answer

    bool Silent(int order) const {
        return std::find(silentOrders.begin(), silentOrders.end(), order) != silentOrders.end();
    }

    Bytes Answer(const Bytes& req) {
        const int order = req.size() > 1 ? req[1] : -1;
        if (Silent(order)) return {};
        if (auto it = overrides.find(order); it != overrides.end()) return it->second;
        switch (order) {
            case 5:
                return Frame(5, serial);
            case 7: {
                Bytes text(72, 0);
                std::memcpy(text.data(), firmwareText.data(),
                            std::min<std::size_t>(72, firmwareText.size()));
                return Frame(7, serial, text);
            }
            case 10: {
                auto b = hw.Pack();
                return Frame(10, 0, Bytes(b.begin(), b.end()));
            }
            case 24: {
                auto b = calib.Pack();
                return Frame(24, 0x1100, Bytes(b.begin(), b.end()));
            }
            case 2: {
                auto b = ram.Pack();
                return Frame(2, 0, Bytes(b.begin(), b.end()));
            }
            default:
                return Frame(0, 0);
        }
    }
};

class CoreFixture : public ::testing::Test {
  protected:
    CoreFixture() {
        link.SetHost(&host);
        host.tcp.onArrival = [this] { link.OnTcpEvent(link::kTcpDataReady); };
        for (FakeChannel* ch : {&host.serial, &host.tcp})
            ch->responder = [this](const Bytes& r) { return sensor.Answer(r); };
    }

    // Opens the channel of the given type as a successful start-up would.
    void Open(std::uint16_t commType) {
        sys.conn.commType = commType;
        if (commType == core::kCommRs232) {
            host.OpenSerial(1, 115200);
            sys.conn.comOpen = 1;
        } else {
            host.ConnectTcp("127.0.0.1", 10001, 4000);
            sys.conn.tcpOpen = 1;
        }
    }

    FakeChannel& Wire() { return sys.conn.commType == core::kCommRs232 ? host.serial : host.tcp; }
    // Order bytes of every request sent so far.
    std::vector<int> SentOrders() {
        std::vector<int> orders;
        for (const Bytes& r : Wire().requests) orders.push_back(r.size() > 1 ? r[1] : -1);
        return orders;
    }

    core::System sys;
    FakePump pump;
    FakeHost host{pump};
    FakeUi ui;
    link::Link link{sys.conn, sys.status, sys.run, pump};
    link::Context ctx{sys, link, ui, pump, host};
    ScriptedSensor sensor;
};

}  // namespace kvor::test

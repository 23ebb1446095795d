// Recordings with the program's real Qt link against the simulated sensor: polled over TCP,
// and triggered frames that the sensor sends by itself over TCP and a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#include "recorder/Recording.h"
#include "sim/Simulator.h"
#include "support/LiveLink.h"
#include "support/TempDir.h"

namespace kvor::test {
namespace {

using core::Ctl;

struct LiveCase {
    const char* name;
    std::uint16_t commType;
    int rs232Mode;
};

class LiveSensor : public ::testing::Test {
  protected:
    void SetUp() override {
        simulator.PlaceLine(1000.0, false);
        port = simulator.ServeTcp("127.0.0.1", 0);
        simulator.ServePty(live.ComLink(4));
        simulator.Start();
    }
    void TearDown() override { simulator.Stop(); }

    sim::Simulator simulator;
    int port = 0;
    LiveLink live;
    TempDir dir;
};

class LiveRecording : public LiveSensor, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(LiveRecording, RecordsSamplesIntoTheFile) {
    const LiveCase& k = GetParam();
    auto ram = simulator.Ram();
    ram[params::kRs232Mode] = static_cast<std::uint16_t>(k.rs232Mode);
    simulator.SetRam(ram);
    live.sys.params[params::kRs232Mode] = static_cast<std::uint16_t>(k.rs232Mode);
    live.ui.SetInt(Ctl::Rs232Mode, k.rs232Mode);
    const int opened = k.commType == core::kCommTcp ? live.OpenTcp(port) : live.OpenSerial(4);
    ASSERT_EQ(opened, 1) << live.ui.statusLine;

    live.sys.recorderPath = dir.File("RECORD.DAT");
    live.ui.SetInt(Ctl::RecSamples, 4);
    live.ui.SetDouble(Ctl::RecInterval, 0.1);
    simulator.ClearReceivedOrders();
    const auto start = std::chrono::steady_clock::now();
    recorder::CC_CBTNStartRecord(live.ctx, link::Event::Commit);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(live.ui.statusLine, "Data-Recorder completed successfully!");
    EXPECT_EQ(live.sys.run.runState, 1);
    std::istringstream file(ReadBytes(live.sys.recorderPath));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 7u + 4u);
    // The still line lies around pixel 1000, between its two edges, in every sample.
    for (std::size_t i = 7; i < lines.size(); ++i) {
        int value = 0, left = 0, right = 0, edges = 0;
        long long um = 0;
        char time[9] = {};
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%8s\t%d\t%d\t%d\t%d\t%lld", time, &value, &left,
                              &right, &edges, &um),
                  6)
            << lines[i];
        EXPECT_EQ(edges, 2) << lines[i];
        EXPECT_LT(left, 1000) << lines[i];
        EXPECT_GT(right, 1000) << lines[i];
    }
    // Polled: one request per sample; triggered: the recorder only listens.
    EXPECT_EQ(simulator.ReceivedOrders().size(), k.rs232Mode == 0 ? 4u : 0u);
    EXPECT_LT(seconds, 3.0);
}

// The sensor sends its triggered frames only on a quiet line: a tool that polls back to back
// in mode 1 gets its answers and nothing in between.
TEST_F(LiveSensor, PollingInTriggerModeGetsOnlyAnswers) {
    auto ram = simulator.Ram();
    ram[params::kRs232Mode] = 1;
    simulator.SetRam(ram);
    ASSERT_EQ(live.OpenTcp(port), 1) << live.ui.statusLine;
    // Polls for a second: ten pulses of the simulated trigger.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        live.link.PrepareRequest(8, 0, nullptr, 0);
        ASSERT_EQ(live.link.ExchangeRequest(8), 1) << i;
        ASSERT_EQ(live.link.header.order, 8) << i;
        ASSERT_EQ(live.link.header.dataLength, 48) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, LiveRecording,
                         ::testing::Values(LiveCase{"PolledTcp", core::kCommTcp, 0},
                                           LiveCase{"TriggeredTcp", core::kCommTcp, 1},
                                           LiveCase{"TriggeredPty", core::kCommRs232, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvor::test

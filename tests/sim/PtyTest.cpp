// The simulated sensor on a pseudo-terminal, opened through its link as the tool opens a port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "SimClient.h"
#include "sim/Simulator.h"

namespace kvor::sim {
namespace {

using test::SimClient;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const Bytes kEcho = EncodeFrame({5, 0, {}});
const Bytes kEchoAnswer = EncodeFrame({5, 1234, {}});

class PtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kvor-sim-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        link = (dir / "COM3").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string link;
};

TEST_F(PtyTest, EchoThroughTheLinkAndLinkRemovedOnStop) {
    Simulator sim;
    std::string device = sim.ServePty(link);
    sim.Start();
    EXPECT_EQ(fs::read_symlink(link).string(), device);

    SimClient port = SimClient::Device(link);
    port.Send(kEcho);
    EXPECT_EQ(port.Read(8), kEchoAnswer);
    EXPECT_EQ(port.Exchange({7, 0, {}}).data.size(), 72u) << "raw mode keeps every byte value";

    sim.Stop();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST_F(PtyTest, PacedAnswersFollowTheBaudRateChange) {
    Options options;
    options.pace = true;
    Simulator sim(options);
    sim.ServePty(link);
    sim.Start();
    SimClient port = SimClient::Device(link);

    // 520 bytes of video answer: 45 ms at 115200 baud, 542 ms at 9600.
    auto timed = [&port] {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(port.Exchange({9, 0, {}}).data.size(), 512u);
        return std::chrono::steady_clock::now() - start;
    };
    auto fast = timed();
    EXPECT_GE(fast, 40ms);
    EXPECT_LT(fast, 400ms);
    EXPECT_EQ(port.Exchange({190, 0, {}}).order, 190);
    EXPECT_EQ(sim.BaudIndex(), 0);
    EXPECT_GE(timed(), 500ms);
    // The request shares the line: an echo is 8 bytes each way, 16.7 ms at 9600 baud less the
    // answer's first byte (15.6 ms), not the 7.3 ms of the answer alone.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Exchange({5, 0, {}}).order, 5);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 15ms);
}

TEST_F(PtyTest, CloseFaultBreaksTheLineAndOffersAFreshOne) {
    Simulator sim;
    std::string first = sim.ServePty(link);
    sim.Start();
    SimClient port = SimClient::Device(link);
    FaultOptions close;
    close.kind = FaultKind::Close;
    close.count = 1;
    sim.SetFault(close);

    port.Send(kEcho);
    EXPECT_TRUE(port.WaitClosed());
    EXPECT_NE(fs::read_symlink(link).string(), first);
    SimClient again = SimClient::Device(link);
    again.Send(kEcho);
    EXPECT_EQ(again.Read(8), kEchoAnswer);
}

// What a pulled USB adapter does to the tool: the device it holds reads end of file, and the
// link offers a working device again.
TEST_F(PtyTest, HangUpOnRequestEndsTheOpenDeviceAndOffersAFreshOne) {
    Simulator sim;
    const std::string first = sim.ServePty(link);
    sim.Start();
    SimClient port = SimClient::Device(link);
    EXPECT_EQ(port.Exchange({5, 0, {}}).parameter, 1234);

    sim.HangUp();
    EXPECT_EQ(sim.HangUps(), 1);
    EXPECT_TRUE(port.WaitClosed());
    EXPECT_NE(fs::read_symlink(link).string(), first);
    SimClient again = SimClient::Device(link);
    EXPECT_EQ(again.Exchange({5, 0, {}}).parameter, 1234);
}

TEST_F(PtyTest, DropAfterPollsHangsTheLineUpAfterTheLastAnswer) {
    Options options;
    options.dropAfter = 2;
    Simulator sim(options);
    sim.ServePty(link);
    sim.Start();
    SimClient port = SimClient::Device(link);
    EXPECT_EQ(port.Exchange({5, 0, {}}).parameter, 1234) << "an echo is not a poll";
    EXPECT_EQ(port.Exchange({8, 0, {}}).data.size(), 48u);
    EXPECT_EQ(port.Exchange({8, 0, {}}).data.size(), 48u) << "the last poll is answered";
    EXPECT_TRUE(port.WaitClosed());
    EXPECT_EQ(sim.HangUps(), 1);

    SimClient again = SimClient::Device(link);  // the fresh line counts from 0
    EXPECT_EQ(again.Exchange({8, 0, {}}).data.size(), 48u);
    sim.SetDrop(kUnlimited);
    EXPECT_EQ(again.Exchange({8, 0, {}}).data.size(), 48u);
    EXPECT_EQ(again.Exchange({8, 0, {}}).data.size(), 48u);
    EXPECT_EQ(sim.HangUps(), 1);
}

// RS-232 mode 3: values flow without a request, whether anyone reads them or not, and a
// sensor in the default mode says nothing unasked.
TEST_F(PtyTest, ContinuousModeStreamsThreeByteValuesUnasked) {
    Options options;
    options.continuous = true;
    Simulator sim(options);
    sim.ServePty(link);
    sim.Start();
    SimClient port = SimClient::Device(link);
    EXPECT_EQ(port.Read(3000, 3000ms).size(), 3000u);

    Simulator quiet;
    const std::string other = (dir / "COM4").string();
    quiet.ServePty(other);
    quiet.Start();
    SimClient silent = SimClient::Device(other);
    EXPECT_TRUE(silent.Read(1, 500ms).empty());
}

}  // namespace
}  // namespace kvor::sim

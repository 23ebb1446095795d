// Every fault kind as the tool would meet it, each on the first echo only: the second echo
// shows the fault count is honoured and the line is usable again.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "SimClient.h"
#include "core/Bytes.h"
#include "link/Crc8.h"
#include "sim/Simulator.h"

namespace kvor::sim {
namespace {

using test::SimClient;
using namespace std::chrono_literals;

// The braces give order, parameter and data. With no data a frame is just its 8-byte header, which
// is why the echo checks read 8 bytes.
const Bytes kEcho = EncodeFrame({5, 0, {}});
const Bytes kEchoAnswer = EncodeFrame({5, 1234, {}});
const Bytes kFirmware = EncodeFrame({7, 0, {}});

// Running the CRC over the seven header bytes and then their own checksum leaves 0 when they
// match. The size test comes first so that a short read counts as unsound instead of being read
// past its end.
bool HeaderSound(const Bytes& b) { return b.size() >= 8 && link::Crc8(b.data(), 0, 8) == 0; }

struct FaultCase {
    const char* name;
    FaultOptions fault;
    // Sends the faulted request and checks what comes back.
    std::function<void(SimClient&, Simulator&)> check;
};

// googletest finds this by argument-dependent lookup and prints the case name in failures; without
// it the parameter would be dumped as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Fills the settings of all kinds at once, so one helper serves the whole table: 0.3 s is the 300
// ms of "late", 0x33 the code expected by "error", 0.003 s the 3 ms gap of "drip".
FaultOptions Once(FaultKind kind, int order = 5) {
    FaultOptions f;
    f.kind = kind;
    f.order = order;
    f.count = 1;
    f.lateSeconds = 0.3;
    f.errorCode = 0x33;
    f.dripSeconds = 0.003;
    return f;
}

const FaultCase kCases[] = {
    {"no-answer", Once(FaultKind::NoAnswer),
     [](SimClient& c, Simulator&) {
         c.Send(kEcho);
         c.Send(kEcho);
         EXPECT_EQ(c.Read(8), kEchoAnswer);  // only the second request was answered
         // A byte more would mean that the first echo had been answered as well.
         EXPECT_TRUE(c.Read(1, 100ms).empty());
     }},
    {"late", Once(FaultKind::Late),
     [](SimClient& c, Simulator&) {
         auto start = std::chrono::steady_clock::now();
         c.Send(kEcho);
         // Must run out before the 300 ms delay ends, so silence here and the answer in the next
         // read together show a late answer, not a lost one.
         EXPECT_TRUE(c.Read(8, 100ms).empty());
         EXPECT_EQ(c.Read(8), kEchoAnswer);
         EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
     }},
    {"bad-header-crc", Once(FaultKind::BadHeaderCrc),
     [](SimClient& c, Simulator&) {
         c.Send(kEcho);
         Bytes b = c.Read(8);
         ASSERT_EQ(b.size(), 8u);
         EXPECT_FALSE(HeaderSound(b));
         // Only byte 7, the header checksum, is spoilt.
         EXPECT_EQ(Bytes(b.begin(), b.begin() + 7),
                   Bytes(kEchoAnswer.begin(), kEchoAnswer.begin() + 7));
     }},
    {"bad-data-crc", Once(FaultKind::BadDataCrc, 7),
     [](SimClient& c, Simulator&) {
         c.Send(kFirmware);
         Bytes b = c.ReadFrame();
         ASSERT_TRUE(HeaderSound(b));
         ASSERT_EQ(b.size(), 8u + 72u);
         // Byte 6 carries the data checksum. The header checksum covers that byte too, so the
         // header stays sound although the data fail.
         EXPECT_NE(link::Crc8(b.data(), 8, 72), b[6]);
         EXPECT_EQ(b[8], 'K') << "the data themselves are the real answer";
     }},
    {"error", Once(FaultKind::Error),
     [](SimClient& c, Simulator&) {
         c.Send(kEcho);
         EXPECT_EQ(c.Read(8), EncodeFrame(ErrorAnswer(0x33)));
     }},
    {"other-order", Once(FaultKind::OtherOrder),
     [](SimClient& c, Simulator&) {
         c.Send(kEcho);
         Bytes b = c.Read(8);
         ASSERT_TRUE(HeaderSound(b));
         // Order 0 would be an error answer, so the wrong order must differ from that as well as
         // from the request.
         EXPECT_NE(b[1], 5);
         EXPECT_NE(b[1], 0);
         EXPECT_EQ(link::GetU16(&b[2]), 1234);
     }},
    {"oversize", Once(FaultKind::Oversize),
     [](SimClient& c, Simulator&) {
         c.Send(kEcho);
         Bytes b = c.ReadFrame();
         ASSERT_TRUE(HeaderSound(b));
         EXPECT_EQ(link::GetU16(&b[4]), 3000);
         // The announced 3000 bytes really follow; the length field is not merely wrong.
         EXPECT_EQ(b.size(), 8u + 3000u);
     }},
    {"garbage", Once(FaultKind::Garbage),
     [](SimClient& c, Simulator&) {
         c.Send(kEcho);
         Bytes b = c.Read(16 + 8);
         ASSERT_EQ(b.size(), 24u);
         // The 16 stray bytes come before an intact answer, which a reader can still find.
         EXPECT_EQ(Bytes(b.begin() + 16, b.end()), kEchoAnswer);
     }},
    {"drip", Once(FaultKind::Drip, 7),
     [](SimClient& c, Simulator&) {
         auto start = std::chrono::steady_clock::now();
         c.Send(kFirmware);
         Bytes b = c.ReadFrame();
         ASSERT_EQ(b.size(), 80u);
         EXPECT_EQ(link::Crc8(b.data(), 8, 72), b[6]);
         // 80 bytes have 79 gaps between them, so at least 237 ms must pass.
         EXPECT_GE(std::chrono::steady_clock::now() - start, 79 * 3ms);
     }},
    {"fault-order spares other orders", Once(FaultKind::NoAnswer, 7),
     [](SimClient& c, Simulator& sim) {
         c.Send(kEcho);
         EXPECT_EQ(c.Read(8), kEchoAnswer);
         // The fault stays armed for order 7, and the closing echo of the test passes it by too.
         EXPECT_EQ(sim.FaultsApplied(), 0);
     }},
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {
  protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so the client can connect only once this call
        // has returned the number.
        port = sim.ServeTcp("127.0.0.1", 0);
        sim.Start();
        client.emplace(SimClient::Tcp(port));
    }
    Simulator sim;
    int port = 0;
    std::optional<SimClient> client;
};

TEST_P(FaultTest, MisbehavesOnceThenAnswersProperly) {
    sim.SetFault(GetParam().fault);
    // A failed ASSERT inside the check leaves just the lambda, so the echo below still runs and
    // shows whether the line recovered.
    GetParam().check(*client, sim);
    client->Send(kEcho);
    EXPECT_EQ(client->Read(8), kEchoAnswer);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    // googletest does not accept names with hyphens or spaces, so "no-answer" becomes "no_answer".
    std::replace_if(
        name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
    return name;
});

TEST(FaultCloseTest, ClosesTheConnectionAndAcceptsTheNext) {
    Simulator sim;
    int port = sim.ServeTcp("127.0.0.1", 0);
    sim.Start();
    SimClient first = SimClient::Tcp(port);
    sim.SetFault(Once(FaultKind::Close));
    first.Send(kEcho);
    EXPECT_TRUE(first.WaitClosed());
    EXPECT_EQ(sim.ReceivedOrders().size(), 1u) << "the request was still taken";

    SimClient second = SimClient::Tcp(port);
    second.Send(kEcho);
    EXPECT_EQ(second.Read(8), kEchoAnswer);
}

// A network sensor that goes away in the middle of a RUN loop: the last poll is answered,
// then the connection closes; the sensor accepts the next one and counts again.
TEST(DropTest, ClosesTheConnectionAfterNPollsEveryTime) {
    Options options;
    options.dropAfter = 3;
    Simulator sim(options);
    int port = sim.ServeTcp("127.0.0.1", 0);
    sim.Start();
    for (int connection = 0; connection < 2; ++connection) {
        SimClient c = SimClient::Tcp(port);
        EXPECT_EQ(c.Exchange({5, 0, {}}).parameter, 1234) << "an echo is not a poll";
        for (int poll = 0; poll < 3; ++poll)
            EXPECT_EQ(c.Exchange({8, 0, {}}).data.size(), 48u) << connection << "/" << poll;
        EXPECT_TRUE(c.WaitClosed()) << connection;
    }
    EXPECT_EQ(sim.Connections(), 2);

    // Changes the limit on the running simulator. With kEveryOrder an echo counts too, so a single
    // one is answered and then ends the connection.
    sim.SetDrop(1, kEveryOrder);
    SimClient c = SimClient::Tcp(port);
    c.Send(kEcho);
    EXPECT_EQ(c.Read(8), kEchoAnswer);
    EXPECT_TRUE(c.WaitClosed());
}

TEST(FaultCountTest, UnlimitedByDefaultAndResetBySetFault) {
    Simulator sim;
    int port = sim.ServeTcp("127.0.0.1", 0);
    sim.Start();
    SimClient c = SimClient::Tcp(port);
    FaultOptions error;
    error.kind = FaultKind::Error;
    sim.SetFault(error);
    const Bytes commError = EncodeFrame(ErrorAnswer(0x19));
    for (int i = 0; i < 3; ++i) {
        // The middle request has another order, which shows that the default fault is not tied to
        // one order.
        c.Send(i == 1 ? kFirmware : kEcho);
        EXPECT_EQ(c.Read(8), commError) << i;
    }
    EXPECT_EQ(sim.FaultsApplied(), 3);
    // A default FaultOptions injects nothing, and setting it also puts the counter back to 0.
    sim.SetFault({});
    EXPECT_EQ(sim.FaultsApplied(), 0);
    c.Send(kEcho);
    EXPECT_EQ(c.Read(8), kEchoAnswer);
}

}  // namespace
}  // namespace kvor::sim

/*
 * Checks the sensor link from its checksum up to whole exchanges, on a fake wire and a fake clock.
 * A test opens a line type, scripts what the wire answers, and calls PrepareRequest to fill the
 * send buffer and the header. ExchangeRequest then sends and waits while the pump moves the clock
 * and runs scheduled callbacks. The outcome is read from the result (1 or -1), the status text and
 * the shared header, which holds the request's fields first and the answer's after a successful
 * exchange.
 */
#include <gtest/gtest.h>

#include "support/CoreFixture.h"

namespace kvor::test {
namespace {

using core::kCommRs232;
using core::kCommTcp;

// The digits 1 to 9 are the customary check string for CRCs. Their sum depends on the start value
// as well as on the table, so two table entries are checked apart: if these hold and the sum does
// not, the fault lies in the start value or the loop.
TEST(Crc8, CheckValueAndTable) {
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(link::Crc8(digits, 0, 9), 0x6D);
    EXPECT_EQ(link::kCrc8Table[1], 0x5E);
    EXPECT_EQ(link::kCrc8Table[255], 0x35);
}

struct RequestCase {
    std::uint8_t order;
    std::uint16_t parameter;
    Bytes data;
    Bytes expected;
};

class PrepareRequestTest : public CoreFixture, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(PrepareRequestTest, BuildsTheFrameAndTheHeader) {
    const RequestCase& rc = GetParam();
    link.PrepareRequest(rc.order, rc.parameter, rc.data.data(),
                        static_cast<std::uint16_t>(rc.data.size()));
    // Only the front of the send buffer is compared; what lies behind the frame is left open.
    EXPECT_EQ(Bytes(link.tx.begin(), link.tx.begin() + rc.expected.size()), rc.expected);
    EXPECT_EQ(link.header.order, rc.order);
    EXPECT_EQ(link.header.parameter, rc.parameter);
    EXPECT_EQ(link.header.dataLength, rc.data.size());
    EXPECT_EQ(link.header.dataChecksum, rc.expected[6]);
    EXPECT_EQ(link.header.headerChecksum, rc.expected[7]);
}

// Parameter and length go out low byte first: 0x1000 becomes 00 10. Byte 6 is the checksum of the
// data and byte 7 that of the seven bytes before it. Without data, byte 6 is 0xAA, not 0.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, PrepareRequestTest,
    ::testing::Values(RequestCase{0x05, 0, {}, {0x55, 0x05, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x3C}},
                      RequestCase{0xBE, 4, {}, {0x55, 0xBE, 0x04, 0x00, 0x00, 0x00, 0xAA, 0xDC}},
                      RequestCase{0xB6,
                                  0x1000,
                                  {0, 1, 2, 3},
                                  {0x55, 0xB6, 0x00, 0x10, 0x04, 0x00, 0x6A, 0x0E, 0, 1, 2, 3}}));

TEST(WorkedAnswers, EchoAndErrorFramesMatchTheBytes) {
    EXPECT_EQ(Frame(5, 1234), (Bytes{0x55, 0x05, 0xD2, 0x04, 0x00, 0x00, 0xAA, 0xEF}));
    EXPECT_EQ(Frame(0, 0x19), (Bytes{0x55, 0x00, 0x19, 0x00, 0x00, 0x00, 0xAA, 0x58}));
    const Bytes echo = Frame(5, 1234);
    // Running the checksum over a header together with its own checksum byte gives 0, because the
    // last step looks up the running value XORed with itself, and table entry 0 is 0.
    EXPECT_EQ(link::Crc8(echo.data(), 0, 8), 0);
}

// One row of the failure table: what the sensor answers and what the exchange makes of it.
struct FailureCase {
    const char* name;
    std::function<Bytes()> answer;  // empty: no answer at all
    int result;
    const char* status;  // "unchanged" keeps the text set before the exchange
};

// The payload rises in steps of 7 and wraps at 256 (index 37 gives 259, stored as 3), so
// neighbouring bytes differ and a shifted or repeated piece shows up in a comparison.
Bytes WithData(std::uint8_t order, std::size_t n) {
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    return Frame(order, 0, data);
}

// In an answer with order 0 the parameter is an error code: 0 and 0x19 have texts of their own,
// others are printed in hex with at least two digits. An answer to another order still yields 1,
// so comparing the orders is left to the caller.
const FailureCase kFailures[] = {
    {"NoAnswer", [] { return Bytes{}; }, -1, "TIMEOUT!"},
    {"HeaderChecksum",
     [] {
         auto f = Frame(8, 0);
         // Flipping one bit of the checksum leaves the start byte valid, so only the checksum test
         // can reject this header.
         f[7] ^= 1;
         return f;
     },
     -1, "ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!"},
    {"StartByte",
     [] {
         auto f = Frame(8, 0);
         f[0] = 0x56;
         // The checksum is made to fit the altered start byte; otherwise the row would fail on the
         // checksum and prove nothing about the start byte.
         f[7] = link::Crc8(f.data(), 0, 7);
         return f;
     },
     -1, "ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!"},
    {"UnknownOrder", [] { return Frame(0, 0); }, -1, "INVALIDE ORDER NUMBER!"},
    {"CommError", [] { return Frame(0, 0x19); }, -1, "COMM ERROR! YOU MAY REDUCE BAUDRATE!"},
    {"OtherErrorCode", [] { return Frame(0, 7); }, -1, "ERROR ANSWER 0x07"},
    {"WideErrorCode", [] { return Frame(0, 0x1A2B); }, -1, "ERROR ANSWER 0x1A2B"},
    {"DataChecksum",
     [] {
         auto f = WithData(8, 48);
         // Byte 20 is data byte 12, behind the 8-byte header, so the header still passes and only
         // the data checksum fails.
         f[20] ^= 0xFF;
         return f;
     },
     -1, "ATTENTION! RECEIVED DATA FRAME IS INCORRECT!"},
    {"DataLengthZero", [] { return Frame(8, 0); }, 1, "unchanged"},
    {"OtherOrderAccepted", [] { return WithData(9, 48); }, 1, "unchanged"},
    {"DataMissing",
     [] {
         auto f = WithData(8, 48);
         // The header announces 48 data bytes but only 22 follow, so the exchange waits until its
         // deadline.
         f.resize(30);
         return f;
     },
     -1, "TIMEOUT!"},
};

class ExchangeTest : public CoreFixture,
                     public ::testing::WithParamInterface<std::tuple<FailureCase, std::uint16_t>> {
};

TEST_P(ExchangeTest, ResultAndTextFollowTheAnswer) {
    const auto& [fc, commType] = GetParam();
    Open(commType);
    Wire().responder = [&](const Bytes&) { return fc.answer(); };
    // A known text beforehand tells an exchange that leaves the status alone from one that clears
    // it.
    sys.status = "before";
    link.PrepareRequest(8, 0, nullptr, 0);
    EXPECT_EQ(link.ExchangeRequest(8), fc.result) << fc.name;
    const std::string expected = std::string(fc.status) == "unchanged" ? "before" : fc.status;
    EXPECT_EQ(sys.status.Str(), expected) << fc.name;
    // One request even after a failure: the exchange does not retry by itself.
    EXPECT_EQ(Wire().requests.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(FailureTable, ExchangeTest,
                         ::testing::Combine(::testing::ValuesIn(kFailures),
                                            ::testing::Values(kCommRs232, kCommTcp)),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique, which also binds the name column of
                             // kFailures.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == kCommRs232 ? "_Rs232" : "_Tcp");
                         });

class LinkTest : public CoreFixture {};

TEST_F(LinkTest, TimeOutsTakeTheirTimeAndDoNotSpin) {
    for (auto [type, seconds] : {std::pair{kCommRs232, 3.0}, std::pair{kCommTcp, 2.0}}) {
        Open(type);
        Wire().responder = nullptr;
        const double start = pump.now;
        const int waitsBefore = pump.waits;
        link.PrepareRequest(5, 0, nullptr, 0);
        EXPECT_EQ(link.ExchangeRequest(8), -1);
        EXPECT_NEAR(pump.now - start, seconds, 0.01);
        EXPECT_LE(pump.waits - waitsBefore, 3);  // slept until the deadline, not polled
    }
}

TEST_F(LinkTest, AnswerSplitAtEveryOffsetArrivesWhole) {
    const Bytes answer = WithData(8, 48);
    for (std::uint16_t type : {kCommRs232, kCommTcp}) {
        Open(type);
        // Splits 1 to 7 cut the header, 8 falls between header and data, and 9 to 55 cut the data.
        // The rest comes 0.2 s later, well inside both time limits.
        for (std::size_t split = 1; split < answer.size(); ++split) {
            Wire().responder = [&, split](const Bytes&) {
                Wire().Deliver(Bytes(answer.begin() + split, answer.end()), pump.now + 0.2);
                return Bytes(answer.begin(), answer.begin() + split);
            };
            link.PrepareRequest(8, 0, nullptr, 0);
            ASSERT_EQ(link.ExchangeRequest(8), 1) << "split at " << split;
            EXPECT_EQ(Bytes(link.Data(), link.Data() + 48),
                      Bytes(answer.begin() + 8, answer.end()));
        }
    }
}

TEST_F(LinkTest, DrippedAnswerArrivesWhole) {
    for (std::uint16_t type : {kCommRs232, kCommTcp}) {
        Open(type);
        Wire().drip = true;
        Wire().responder = [](const Bytes&) { return WithData(8, 48); };
        link.PrepareRequest(8, 0, nullptr, 0);
        EXPECT_EQ(link.ExchangeRequest(8), 1);
    }
}

TEST_F(LinkTest, StopRequestAbandonsTheWaitAtOnce) {
    Open(kCommTcp);
    Wire().responder = nullptr;
    // The stop falls due long before the 2 s limit of TCP. It returns -1 like a failure, and only
    // the untouched status text tells the two apart.
    pump.At(0.3, [&] { sys.run.stopRequest = 1; });
    sys.status = "kept";
    link.PrepareRequest(5, 0, nullptr, 0);
    EXPECT_EQ(link.ExchangeRequest(8), -1);
    EXPECT_EQ(sys.status.Str(), "kept");
    EXPECT_NEAR(pump.now, 0.3, 0.01);
}

TEST_F(LinkTest, SerialErrorBitsAreAppendedInOrder) {
    Open(kCommRs232);
    host.serial.errorBits = 0x01 | 0x10 | 0x40 | 0x02;
    sys.status = "X";
    link.PrepareRequest(5, 0, nullptr, 0);
    EXPECT_EQ(link.ExchangeRequest(8), -1);
    EXPECT_EQ(sys.status.Str(),
              "X COMM ERROR: INPUT LOST! COMM ERROR: PARITY! COMM ERROR: FRAMING!");

    // With no answer, the time-out text replaces the earlier status and the line error is appended
    // to it. In the first half the sensor did answer, yet the error bits alone made the exchange
    // fail.
    host.serial.responder = nullptr;
    host.serial.errorBits = 0x10;
    EXPECT_EQ(link.ExchangeRequest(8), -1);
    EXPECT_EQ(sys.status.Str(), "TIMEOUT! COMM ERROR: PARITY!");
}

TEST_F(LinkTest, NestedExchangeIsRefusedAndTheRunningOneCompletes) {
    Open(kCommTcp);
    int nested = 0;
    std::string nestedText;
    // Runs inside the outer exchange's wait. The nested PrepareRequest must not disturb the
    // running request, and order 11 must never reach the wire.
    pump.At(0.005, [&] {
        link.PrepareRequest(11, 0, nullptr, 0);
        nested = link.ExchangeRequest(8);
        nestedText = sys.status.Str();
    });
    link.PrepareRequest(5, 0, nullptr, 0);
    EXPECT_EQ(link.ExchangeRequest(8), 1);
    EXPECT_EQ(nested, -1);
    EXPECT_EQ(nestedText, link::kTextBusy);
    EXPECT_EQ(link.header.order, 5);
    EXPECT_EQ(SentOrders(), std::vector<int>{5});
}

TEST_F(LinkTest, OversizeAnnouncementNeverWritesPastTheBuffer) {
    Bytes header = Frame(8, 0);
    header[4] = 0xB8;  // 3000 bytes announced
    header[5] = 0x0B;
    // The checksum is renewed so that the announced length, 0x0BB8, is the only thing wrong with
    // the header.
    header[7] = link::Crc8(header.data(), 0, 7);
    Bytes flood = header;
    flood.resize(8 + 3000, 0x33);
    // The two lines fail differently: RS-232 rejects the header, while on TCP the count stops at
    // the buffer size, never reaches 3008, and the wait runs out.
    for (auto [type, text] :
         {std::pair{kCommRs232, link::kTextBadHeader}, std::pair{kCommTcp, link::kTextTimeout}}) {
        Open(type);
        Wire().responder = [&](const Bytes&) { return flood; };
        link.PrepareRequest(8, 0, nullptr, 0);
        EXPECT_EQ(link.ExchangeRequest(8), -1);
        EXPECT_EQ(sys.status.Str(), text);
        // On RS-232 the port holds all 3008 bytes; the buffer's count stops at its size.
        EXPECT_EQ(sys.conn.rxCount, link::kBufferSize) << (type == kCommTcp ? "TCP" : "RS-232");
    }
}

TEST_F(LinkTest, TcpCollectsAtMost2048BytesAndNoticesTheServerClosing) {
    Open(kCommTcp);
    // No exchange is running here: dispatching the event alone moves bytes into the buffer, and
    // the limit must hold there too.
    host.tcp.Deliver(Bytes(3000, 0x11), 0.0);
    pump.Dispatch();
    EXPECT_EQ(sys.conn.rxCount, link::kBufferSize);

    link.OnTcpEvent(link::kTcpDisconnect);
    EXPECT_EQ(sys.status.Str(), "SERVER HAS CLOSED CONNECTION!");
    EXPECT_EQ(sys.conn.tcpOpen, 0);
}

TEST_F(LinkTest, BytesLeftFromBeforeTheRequestAreNotTakenForTheAnswer) {
    Open(kCommTcp);
    // The leftover starts with a well-formed frame, which would pass as an answer since orders are
    // not compared. With 3020 bytes it also exceeds the buffer, so emptying the buffer alone would
    // not be enough; what still waits in the channel must go as well.
    host.tcp.Deliver(Frame(18, 0, Bytes(12, 0x44)) + Bytes(3000, 0x11), 0.0);  // never read up
    pump.Dispatch();
    link.PrepareRequest(2, 0, nullptr, 0);
    EXPECT_EQ(link.ExchangeRequest(8), 1) << sys.status.Str();
    EXPECT_EQ(link.header.order, 2);
}

TEST_F(LinkTest, SerialExchangeFlushesBeforeSending) {
    Open(kCommRs232);
    link.PrepareRequest(5, 0, nullptr, 0);
    EXPECT_EQ(link.ExchangeRequest(8), 1);
    EXPECT_EQ(host.serial.flushes, 1);
    // The request was prepared with parameter 0, so 1234 shows that the header now holds the
    // answer's fields.
    EXPECT_EQ(link.header.parameter, 1234);
}

}  // namespace
}  // namespace kvor::test

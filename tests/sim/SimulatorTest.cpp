// The simulated sensor over TCP, driven by a bare socket client.
#include <gtest/gtest.h>

#include <optional>

#include "SimClient.h"
#include "core/Bytes.h"
#include "core/HardwareInfo.h"
#include "sim/Measurement.h"
#include "sim/Simulator.h"
#include "sim/Video.h"

namespace kvor::sim {
namespace {

using params::ParameterSet;
using test::SimClient;

Bytes BlockOf(const ParameterSet& set) {
    auto b = set.Pack();
    return Bytes(b.begin(), b.end());
}

class SimulatorTest : public ::testing::Test {
  protected:
    // Lets a derived fixture start the simulator with other options, as IdentityTest does.
    explicit SimulatorTest(Options options = {}) : sim(options) {}
    void SetUp() override {
        port = sim.ServeTcp("127.0.0.1", 0);
        sim.Start();
        client.emplace(SimClient::Tcp(port));
    }
    // One request and its answer on the fixture's own connection; Exchange has already checked
    // both checksums and the length.
    Frame Ask(std::uint8_t order, std::uint16_t parameter = 0, Bytes data = {}) {
        return client->Exchange({order, parameter, std::move(data)});
    }

    Simulator sim;
    int port = 0;
    std::optional<SimClient> client;
};

TEST_F(SimulatorTest, EchoAnswersTheWorkedExampleAndIsLogged) {
    client->Send(Bytes{0x55, 0x05, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x3C});
    EXPECT_EQ(client->Read(8), (Bytes{0x55, 0x05, 0xD2, 0x04, 0x00, 0x00, 0xAA, 0xEF}));

    // An odd number of bytes, though flash addresses count 16-bit words: the log must keep the
    // exact length and data.
    Ask(182, 0x1200, {1, 2, 3});
    auto log = sim.ReceivedOrders();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].order, 5);
    EXPECT_EQ(log[1].order, 182);
    EXPECT_EQ(log[1].parameter, 0x1200);
    EXPECT_EQ(log[1].dataLength, 3);
    EXPECT_EQ(log[1].data, (Bytes{1, 2, 3}));
    sim.ClearReceivedOrders();
    EXPECT_TRUE(sim.ReceivedOrders().empty());
}

// Two kinds of refusal, both sent as order 0: parameter 0 for an order, address or index that is
// not accepted, 0x19 for a frame that is damaged or has the wrong data length.
TEST_F(SimulatorTest, RejectedRequestsGetErrorAnswersAndTheLineRecovers) {
    const Bytes unknownOrder = {0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xD7};
    const Bytes commError = {0x55, 0x00, 0x19, 0x00, 0x00, 0x00, 0xAA, 0x58};
    Bytes badHeader = EncodeFrame({5, 0, {}});
    badHeader[7] ^= 0x01;
    Bytes badData = EncodeFrame({1, 0, Bytes(46, 0)});
    // Byte 20 lies in the data, so the header is still sound and the data checksum alone fails.
    badData[20] ^= 0x01;
    struct Case {
        const char* name;
        Bytes request;
        Bytes answer;
    };
    // All requests share one connection, so a surplus byte in one answer would shift the next and
    // fail it. A flash page is 0x100 words: 0x1080 lies in the middle of one, and 4 bytes from
    // 0x1FFF would need word 0x2000.
    const Case cases[] = {
        {"unknown order 99", EncodeFrame({99, 0, {}}), unknownOrder},
        {"bad header checksum", badHeader, commError},
        {"bad data checksum", badData, commError},
        {"parameter block too short", EncodeFrame({1, 0, Bytes(10, 0)}), commError},
        {"erase off a page start", EncodeFrame({180, 0x1080, {}}), unknownOrder},
        {"erase below the flash", EncodeFrame({180, 0x0F00, {}}), unknownOrder},
        {"write past the flash end", EncodeFrame({182, 0x1FFF, Bytes(4, 0)}), unknownOrder},
        {"calibration header elsewhere", EncodeFrame({23, 0x1200, Bytes(24, 0)}), unknownOrder},
        {"baud index out of range", EncodeFrame({190, 5, {}}), unknownOrder},
    };
    for (const auto& c : cases) {
        client->Send(c.request);
        EXPECT_EQ(client->Read(8), c.answer) << c.name;
    }
    EXPECT_EQ(Ask(5).parameter, 1234);
    // Entry 1 is the bad header case: damaged frames are logged too, marked by checksumOk.
    EXPECT_FALSE(sim.ReceivedOrders()[1].checksumOk);
    EXPECT_EQ(sim.Ram().v, ParameterSet().v) << "a rejected write changes nothing";
    // Index 4 is the start value, which the refused index 5 must leave alone.
    EXPECT_EQ(sim.BaudIndex(), 4);
}

TEST_F(SimulatorTest, RamAndEepromAreSeparateMemories) {
    // The sets differ in different words, so a write that reached the wrong memory would show in
    // either block.
    ParameterSet a, b;
    a[params::kPower] = 321;
    a[params::kVideoSmooth] = 8;
    b[params::kExposureTime] = 4500;

    EXPECT_EQ(Ask(1, 0, BlockOf(a)).data.size(), 0u);
    EXPECT_EQ(Ask(2).data, BlockOf(a));
    EXPECT_EQ(Ask(4).data, BlockOf(ParameterSet())) << "EEPROM keeps its start values";

    Ask(3, 0, BlockOf(b));
    EXPECT_EQ(Ask(4).data, BlockOf(b));
    // RAM is read again after the EEPROM write to show that the write did not reach it.
    EXPECT_EQ(Ask(2).data, BlockOf(a));
    EXPECT_EQ(sim.Ram().v, a.v);
    EXPECT_EQ(sim.Eeprom().v, b.v);
}

// A sensor started with --alter-param keeps one other word than written, in RAM and in EEPROM,
// and every read shows it; every other word stays as written.
TEST(AlteredParameterTest, ReadsBackTheAlteredWordAndTheRestAsWritten) {
    struct Case {
        std::size_t word;
        // Without a value the word is kept as written plus 1.
        std::optional<std::uint16_t> value;
        std::uint16_t written, kept;
    };
    const Case cases[] = {
        {5, 777, 2, 777},
        {0, std::nullopt, 500, 501},
        {22, std::nullopt, 65535, 0},  // plus 1 wraps
        {params::kTeachValue, 0, 1024, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "word " << c.word << " written " << c.written);
        Options options;
        options.alterParam = ParamAlteration{c.word, c.value};
        Simulator sim(options);
        const int port = sim.ServeTcp("127.0.0.1", 0);
        sim.Start();
        SimClient client = SimClient::Tcp(port);

        // Distinct words, so a shifted or swapped word shows as well as the altered one.
        ParameterSet ram, eeprom;
        for (std::size_t i = 0; i < params::kParameterCount; ++i) {
            ram.v[i] = static_cast<std::uint16_t>(1000 + i);
            eeprom.v[i] = static_cast<std::uint16_t>(2000 + i);
        }
        // Done after the fill, so this word holds the case's written value in both memories. The
        // expected sets are copied next and differ from the sent ones in this word alone.
        ram.v[c.word] = eeprom.v[c.word] = c.written;
        ParameterSet ramKept = ram, eepromKept = eeprom;
        ramKept.v[c.word] = eepromKept.v[c.word] = c.kept;

        EXPECT_EQ(client.Exchange({1, 0, BlockOf(ram)}).order, 1);
        EXPECT_EQ(client.Exchange({2, 0, {}}).data, BlockOf(ramKept));
        EXPECT_EQ(client.Exchange({3, 0, BlockOf(eeprom)}).order, 3);
        EXPECT_EQ(client.Exchange({4, 0, {}}).data, BlockOf(eepromKept));
        EXPECT_EQ(client.Exchange({2, 0, {}}).data, BlockOf(ramKept)) << "RAM kept apart";
        // A teach itself writes the teach word, so that case is left out. For the others, the
        // block that order 6 answers must show the altered word as well; words are 2 bytes, so
        // word 22 starts at byte 44.
        if (c.word != params::kTeachValue) {
            const Frame taught = client.Exchange({6, 0, {}});
            ASSERT_EQ(taught.data.size(), params::kParameterBlockSize);
            EXPECT_EQ(link::GetU16(&taught.data[2 * c.word]), c.kept);
        }
    }
}

TEST_F(SimulatorTest, AnswersFromSeveralConnections) {
    SimClient second = SimClient::Tcp(port);
    EXPECT_EQ(second.Exchange({5, 0, {}}).parameter, 1234);
    EXPECT_EQ(Ask(5).parameter, 1234);
    // The fixture's client is the first connection and stays open beside the second.
    EXPECT_EQ(sim.Connections(), 2);
}

class IdentityTest : public SimulatorTest {
  protected:
    // Static because it runs before the base class is constructed. The values are the firmware
    // text, firmware version, board code, type code, serial number, pixel count and video full
    // scale, as the test below reads them back.
    static Options Custom() {
        Options o;
        o.identity = {"K-VOR-MX.V404.R02 test", 404, 630104, 571120, 77, 2048, 256};
        return o;
    }
    IdentityTest() : SimulatorTest(Custom()) {}
};

TEST_F(IdentityTest, ReportsTheIdentityOfItsOptions) {
    // The echo's parameter is the serial number, so the 1234 of the other tests is just the
    // default one.
    EXPECT_EQ(Ask(5).parameter, 77);

    Frame firmware = Ask(7);
    EXPECT_EQ(firmware.parameter, 77);
    ASSERT_EQ(firmware.data.size(), 72u);
    // The string is read up to its first zero byte. The text has 22 characters, so byte 22 must be
    // that zero, and byte 71 shows that the field is zero up to its end.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(firmware.data.data())),
              "K-VOR-MX.V404.R02 test");
    EXPECT_EQ(firmware.data[22], 0);
    EXPECT_EQ(firmware.data[71], 0);

    Frame hw = Ask(10);
    EXPECT_EQ(hw.order, 10);
    ASSERT_EQ(hw.data.size(), 32u);
    auto info = services::HardwareInfo::Unpack(hw.data.data());
    EXPECT_EQ(info.boardCode, 630104);
    EXPECT_EQ(info.typeCode, 571120);
    EXPECT_EQ(info.serialNo, 77);
    EXPECT_EQ(info.firmwareVersion, 404);
    EXPECT_EQ(info.unused12, 0);
    EXPECT_EQ(info.pixelCount, 2048);
    EXPECT_EQ(info.firstPixel, 1);
    EXPECT_EQ(info.lastPixel, 2048);
    EXPECT_EQ(info.videoFullScale, 256);

    // The calibration header in flash takes type, serial number and pixel count from the same
    // identity, so the two sources must agree.
    Frame header = Ask(24, 0x1100);
    ASSERT_EQ(header.data.size(), 24u);
    auto h = services::CalibrationHeader::Unpack(header.data.data());
    EXPECT_EQ(h.hwType, 571120);
    EXPECT_EQ(h.serialNo, 77);
    EXPECT_EQ(h.xfDivisor, 1);
    EXPECT_EQ(h.xfSize, 2048);
    EXPECT_EQ(h.reserved, 0);
    EXPECT_EQ(h.umSlope, 204800u);
    EXPECT_EQ(h.umOffset, 35000u);
    EXPECT_EQ(h.umRange, 45000u);
}

struct MeasurementFields {
    std::uint16_t left, right, value, count;
    std::uint32_t valueUm;
    std::uint16_t teach, max, min;
    std::uint32_t cycle;
    std::uint16_t temperature;
};

// Needs at least 46 bytes, as the last field is the two bytes at 44. The values are listed in the
// order of the struct's fields; bytes in between, such as 14 to 17, are skipped.
MeasurementFields Decode(const Bytes& b) {
    using link::GetU16, link::GetU32;
    return {GetU16(&b[0]),  GetU16(&b[2]),  GetU16(&b[4]),  GetU16(&b[6]),  GetU32(&b[8]),
            GetU16(&b[12]), GetU16(&b[18]), GetU16(&b[20]), GetU32(&b[32]), GetU16(&b[44])};
}

TEST_F(SimulatorTest, MeasuresTheLineInTheEvaluationWindow) {
    // Line centred at pixel 1000, 204.8 pixels wide on 4096 pixels: edges 898 and 1102.
    sim.PlaceLine(1000, false);
    struct Case {
        std::uint16_t mode, evalEnd;
        std::uint16_t left, right, count, value;
        std::uint32_t valueUm;  // 12.5 um per pixel, offset 35000 um for positions
    };
    // The edges are 1000 - 102.4 and 1000 + 102.4, rounded to 898 and 1102. Modes 0 to 3 give left
    // edge, right edge, width and centre. For mode 0, 898 * 25 / 2 + 35000 is 46225 um, while the
    // width of 204 pixels is 2550 um without the offset. With the window ending at 1050 the right
    // edge reads 0 and the value is 0, which a position still reports as 35000 um.
    const Case cases[] = {
        {0, 2048, 898, 1102, 2, 898, 898 * 25 / 2 + 35000},
        {1, 2048, 898, 1102, 2, 1102, 1102 * 25 / 2 + 35000},
        {2, 2048, 898, 1102, 2, 204, 204 * 25 / 2},
        {3, 2048, 898, 1102, 2, 1000, 1000 * 25 / 2 + 35000},
        {1, 1050, 898, 0, 1, 0, 35000},  // right edge beyond the window
        {2, 1050, 898, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        // A fresh set in each round, so nothing carries over from the case before.
        ParameterSet set;
        set[params::kEvalMode] = c.mode;
        set[params::kEvalEnd] = c.evalEnd;
        sim.SetRam(set);
        Frame f = Ask(8);
        ASSERT_EQ(f.data.size(), kMeasurementFrameSize);
        auto m = Decode(f.data);
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " end " + std::to_string(c.evalEnd));
        EXPECT_EQ(m.left, c.left);
        EXPECT_EQ(m.right, c.right);
        EXPECT_EQ(m.count, c.count);
        EXPECT_EQ(m.value, c.value);
        EXPECT_EQ(m.valueUm, c.valueUm);
        EXPECT_EQ(m.teach, 1024);
        EXPECT_EQ(m.cycle, 2200u);  // exposure 2000 us and the read-out
        EXPECT_EQ(m.temperature, 345);
    }
}

TEST(SimulatedReadings, FollowTheParameterSetAndTheLine) {
    ParameterSet set;
    set[params::kExposureTime] = 5000;
    const Housekeeping base;
    const Housekeeping still = ReadingsAt(base, set, 75.0, false);
    EXPECT_EQ(still.cycleTime, 5200u);
    EXPECT_EQ(still.temperature, 345);
    EXPECT_EQ(still.inputState, 0);
    // A moving line: a quarter of the drift period is the warmest point; inputs step every 2 s.
    const Housekeeping live = ReadingsAt(base, set, 75.0, true);
    EXPECT_EQ(live.temperature, 360);
    EXPECT_EQ(live.inputState, 37 % 4);
    EXPECT_EQ(ReadingsAt(base, set, 4.5, true).inputState, 2);

    // The threshold must cross the line between background and full scale.
    services::CalibrationHeader calibration;
    struct Case {
        std::uint16_t threshold, count;
    };
    // 20 and 95 lie between background and full scale and find both edges; 6 is too low and 100
    // too high, so neither finds an edge.
    for (const Case& k : {Case{20, 2}, Case{95, 2}, Case{6, 0}, Case{100, 0}}) {
        set[params::kVideoThreshold] = k.threshold;
        const Evaluation e = Evaluate({900, 1100}, set, calibration);
        EXPECT_EQ(e.count, k.count) << k.threshold;
    }
}

TEST_F(SimulatorTest, ReportsTheHousingToleranceAndTheInputs) {
    ParameterSet set;
    set[params::kUpperTolerance] = 7;
    sim.SetRam(set);
    const Bytes b = Ask(8).data;
    // Byte 30 would read 7 if the tolerance were taken from the parameter set.
    EXPECT_EQ(link::GetU16(&b[30]), 100);  // the housing's, whatever the set says
    EXPECT_EQ(link::GetU16(&b[22]), 0);
}

TEST_F(SimulatorTest, HoldsMaximumAndMinimumUntilReset) {
    ParameterSet leftEdge;
    leftEdge[params::kEvalMode] = 0;
    sim.SetRam(leftEdge);
    // The left edges are 898, 998 and 948. The last lies between the other two, so the held values
    // cannot simply be those of the latest measurement.
    for (double centre : {1000.0, 1100.0, 1050.0}) {
        sim.PlaceLine(centre, false);
        Ask(8);
    }
    sim.PlaceLine(1050, false);
    auto held = Decode(Ask(8).data);
    EXPECT_EQ(held.max, 998);
    EXPECT_EQ(held.min, 898);

    EXPECT_EQ(Ask(11).data.size(), 0u);
    auto fresh = Decode(Ask(8).data);
    // After the reset by order 11 the next measurement starts both extremes, so they equal its own
    // left edge: 1050 - 102.4 is 947.6, rounded to 948.
    EXPECT_EQ(fresh.max, 948);
    EXPECT_EQ(fresh.min, 948);
}

TEST_F(SimulatorTest, TeachTakesTheCurrentValueIntoRam) {
    sim.PlaceLine(1000, false);
    ParameterSet centre;
    // Mode 3 makes the value the centre, 1000, which differs from the default teach value of 1024
    // and so shows that a teach took place.
    centre[params::kEvalMode] = 3;
    sim.SetRam(centre);

    Frame taught = Ask(6);
    ASSERT_EQ(taught.data.size(), params::kParameterBlockSize);
    ParameterSet answered;
    answered.Unpack(taught.data.data());
    EXPECT_EQ(answered[params::kTeachValue], 1000);
    EXPECT_EQ(sim.Ram()[params::kTeachValue], 1000);
    // A teach changes RAM and leaves the EEPROM word at its default.
    EXPECT_EQ(sim.Eeprom()[params::kTeachValue], 1024);
    EXPECT_EQ(Decode(Ask(8).data).teach, 1000);
}

TEST_F(SimulatorTest, VideoShowsTheLineAtFullScale) {
    sim.PlaceLine(1000, false);
    Frame video = Ask(9);
    ASSERT_EQ(video.data.size(), kVideoFrameSize);
    std::vector<int> s;
    for (std::size_t i = 0; i < kVideoSamples; ++i) s.push_back(link::GetU16(&video.data[2 * i]));
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 1024);
    // 16 pixels per sample: the line (pixels 898 to 1102) fills samples 58 to 67.
    for (int i : {58, 62, 67}) EXPECT_GT(s[i], 900) << i;
    // The samples around the edges, 56 and 68, are left unchecked. Samples 54 and 72 are already
    // far enough out to be dark.
    for (int i : {0, 40, 54, 72, 255}) EXPECT_LT(s[i], 100) << i;
}

TEST_F(SimulatorTest, ExtendedFlashErasesWritesAndReads) {
    // Erasing first matters: the header written below would otherwise be combined with the bits
    // already there.
    ASSERT_EQ(Ask(180, 0x1100).order, 180);
    EXPECT_EQ(Ask(24, 0x1100).data, Bytes(24, 0xFF));

    services::CalibrationHeader h;
    h.hwType = 571130;
    h.serialNo = 4321;
    h.umSlope = 150000;
    auto packed = h.Pack();
    Ask(23, 0x1100, Bytes(packed.begin(), packed.end()));
    EXPECT_EQ(Ask(24, 0x1100).data, Bytes(packed.begin(), packed.end()));
    EXPECT_EQ(sim.Calibration().serialNo, 4321);

    // Word address 0x1280 is byte 256 of page 2; flash only clears bits until erased.
    Ask(182, 0x1280, {0x0F, 0xF0, 0x12});
    // Overwrites two of the three bytes without an erase. 0x0F and 0xF3 have only bits 0 and 1 in
    // common, which leaves 0x03; 0xF0 stays as it is, and the third byte keeps its 0x12.
    Ask(182, 0x1280, {0xF3, 0xF0});
    Bytes page2 = sim.FlashPage(2);
    // Bytes 255 and 259 border the written range and must still be erased, which would reveal a
    // wrong address or length.
    EXPECT_EQ(page2[255], 0xFF);
    EXPECT_EQ(page2[256], 0x03);
    EXPECT_EQ(page2[257], 0xF0);
    EXPECT_EQ(page2[258], 0x12);
    EXPECT_EQ(page2[259], 0xFF);
    Ask(180, 0x1200);
    EXPECT_EQ(sim.FlashPage(2), Bytes(512, 0xFF));
    // The serial number starts at byte 4 of the header and is stored low byte first, so 4321, or
    // 0x10E1, shows 0xE1 here.
    EXPECT_EQ(sim.FlashPage(1)[4], 4321 & 0xFF) << "erasing page 2 leaves page 1";
}

TEST_F(SimulatorTest, SwitchesLinearisationBaudRateAndGivesHardwareData) {
    EXPECT_EQ(Ask(19, 1).order, 19);
    EXPECT_TRUE(sim.Linearisation());
    Ask(19, 0);
    EXPECT_FALSE(sim.Linearisation());

    Frame baud = Ask(190, 2);
    EXPECT_EQ(baud.order, 190);
    // The answer repeats the new index, and the simulator keeps it as its current one.
    EXPECT_EQ(baud.parameter, 2);
    EXPECT_EQ(sim.BaudIndex(), 2);

    Frame data = Ask(194, 0x5A5A);
    ASSERT_EQ(data.data.size(), 512u);
    // Asking twice shows that the data do not change between reads; the count below rules out a
    // block filled with one value.
    EXPECT_EQ(Ask(194, 0x5A5A).data, data.data);
    EXPECT_NE(std::count(data.data.begin(), data.data.end(), data.data[0]), 512);
}

}  // namespace
}  // namespace kvor::sim

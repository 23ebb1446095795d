// Frame bytes against the link's worked examples, and the receive state machine fed in pieces.
#include <gtest/gtest.h>

#include "link/Crc8.h"
#include "sim/Frame.h"
#include "sim/FrameParser.h"

namespace kvor::sim {
namespace {

// A frame is 0x55, order, parameter, data length, data checksum, header checksum, then the data.
// Both 16-bit fields go low byte first: 1234 is 0x04D2 and is sent as D2 04. The checksum of no
// data is 0xAA, not 0, and an error answer is order 0 with the code as its parameter.
TEST(FrameTest, EncodesTheWorkedExamples) {
    struct Case {
        Frame frame;
        Bytes bytes;
    };
    const Case cases[] = {
        {{0x05, 0, {}}, {0x55, 0x05, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x3C}},
        {{0xBE, 4, {}}, {0x55, 0xBE, 0x04, 0x00, 0x00, 0x00, 0xAA, 0xDC}},
        {{0xB6, 0x1000, {0, 1, 2, 3}},
         {0x55, 0xB6, 0x00, 0x10, 0x04, 0x00, 0x6A, 0x0E, 0x00, 0x01, 0x02, 0x03}},
        {{0x05, 1234, {}}, {0x55, 0x05, 0xD2, 0x04, 0x00, 0x00, 0xAA, 0xEF}},
        {ErrorAnswer(0x19), {0x55, 0x00, 0x19, 0x00, 0x00, 0x00, 0xAA, 0x58}},
        {ErrorAnswer(0), {0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xD7}},
    };
    // The cast makes the order print as a number; a std::uint8_t would be streamed as a character.
    for (const auto& c : cases) EXPECT_EQ(EncodeFrame(c.frame), c.bytes) << int(c.frame.order);
}

struct Outcome {
    Received::Kind kind;
    std::uint8_t order;
    std::size_t dataLength;
};

// Feeds one parser the stream in two pieces and joins what the two calls return. Both pieces carry
// the same time, so the idle reset cannot fall between them. A split of 0 or of the full size
// makes one piece empty.
std::vector<Outcome> FeedSplit(const Bytes& stream, std::size_t split) {
    FrameParser parser;
    auto now = Clock::now();
    auto first = parser.Feed(stream.data(), split, now);
    auto rest = parser.Feed(stream.data() + split, stream.size() - split, now);
    first.insert(first.end(), rest.begin(), rest.end());
    std::vector<Outcome> out;
    for (const auto& r : first) out.push_back({r.kind, r.frame.order, r.frame.data.size()});
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(FrameParserTest, SameOutcomeAtEverySplit) {
    using K = Received::Kind;
    Bytes echo = EncodeFrame({5, 0, {}});
    Bytes write = EncodeFrame({0xB6, 0x1000, {0, 1, 2, 3}});
    Bytes badHeader = echo;
    badHeader[7] ^= 1;
    Bytes badData = write;
    // Byte 9 is the second data byte, so the header stays sound and the frame is taken in full
    // before it is reported as corrupt with its 4 data bytes.
    badData[9] ^= 1;

    struct Case {
        const char* name;
        Bytes stream;
        std::vector<Outcome> expected;
    };
    // The noise holds no 0x55 and leaves no outcome of its own. A corrupt frame does leave one,
    // and must not swallow the echo behind it.
    const std::vector<Case> cases = {
        {"echo", echo, {{K::Request, 5, 0}}},
        {"data", write, {{K::Request, 0xB6, 4}}},
        {"noise before and between",
         Cat({{0x00, 0xFF, 0x12}, echo, {0xAB}, write}),
         {{K::Request, 5, 0}, {K::Request, 0xB6, 4}}},
        {"bad header, then a good one",
         Cat({badHeader, echo}),
         {{K::Corrupt, 5, 0}, {K::Request, 5, 0}}},
        {"bad data, then a good one",
         Cat({badData, echo}),
         {{K::Corrupt, 0xB6, 4}, {K::Request, 5, 0}}},
    };
    for (const auto& c : cases) {
        for (std::size_t split = 0; split <= c.stream.size(); ++split) {
            auto got = FeedSplit(c.stream, split);
            // Has to stop the test on a mismatch, since the loop below indexes both lists by the
            // same i.
            ASSERT_EQ(got.size(), c.expected.size()) << c.name << " split " << split;
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].kind, c.expected[i].kind) << c.name << " split " << split;
                EXPECT_EQ(got[i].order, c.expected[i].order) << c.name << " split " << split;
                EXPECT_EQ(got[i].dataLength, c.expected[i].dataLength) << c.name;
            }
        }
    }
}

TEST(FrameParserTest, RejectsAHeaderAnnouncingMoreThanTheBufferHolds) {
    // A sound header announcing 2041 bytes: not waited for, so the next request is seen.
    Bytes stream = {0x55, 0x01, 0x00, 0x00, 0xF9, 0x07, 0xAA, 0x00};
    // With a correct header checksum, the length alone can be the reason for the rejection.
    stream[7] = link::Crc8(stream.data(), 0, 7);
    Bytes echo = EncodeFrame({5, 0, {}});
    stream.insert(stream.end(), echo.begin(), echo.end());
    FrameParser parser;
    auto got = parser.Feed(stream.data(), stream.size(), Clock::now());
    // A parser that waited for the 2041 bytes would take the echo for data and return nothing.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, Received::Kind::Corrupt);
    EXPECT_EQ(got[1].kind, Received::Kind::Request);
    EXPECT_EQ(got[1].frame.order, 5);
}

TEST(FrameParserTest, DropsAnAbandonedFrameAfterAPause) {
    FrameParser parser;
    Bytes write = EncodeFrame({1, 0, Bytes(46, 7)});
    Bytes echo = EncodeFrame({5, 0, {}});
    auto t0 = Clock::now();
    // The 20 bytes are the header and 12 of its 46 data bytes. Without the reset the echo would go
    // in as data bytes 13 to 20, and no request would come out. Time is passed in, so the pause
    // needs no sleep.
    EXPECT_TRUE(parser.Feed(write.data(), 20, t0).empty());  // the rest never comes
    auto got = parser.Feed(echo.data(), echo.size(), t0 + FrameParser::kIdleReset * 2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, Received::Kind::Request);
    EXPECT_EQ(got[0].frame.order, 5);
}

}  // namespace
}  // namespace kvor::sim

/*
 * Checks the parameter set without a window or a link: its byte image, the rules that bring values
 * into range, and the conversion between pixels, microseconds and display units. The second half
 * writes and reads parameter files in a temporary directory. The reader accepts 16-bit numbers
 * without applying the range rules, and it either takes over the whole file or leaves the set as
 * it was.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/Ini.h"
#include "core/ParameterSet.h"
#include "params/ParameterFile.h"
#include "params/ParameterRules.h"
#include "support/TempDir.h"

namespace kvor::params {
namespace {

// The low byte comes first: exposure 2000 is 0x07D0 and stands as D0 07. The second set is zeroed
// before unpacking, because a new set already holds the start values and would match even if
// Unpack did nothing.
TEST(ParameterBlock, ByteImageIsLittleEndianFieldAfterField) {
    ParameterSet s;
    const auto b = s.Pack();
    // Power 500, power mode 1, background 0, exposure 2000, threshold 20, eval mode 1,
    // begin 1, end 2048, teach 1024, tolerances 100/100, average 1, polarity 1, ...
    const std::array<std::uint8_t, 46> expected{
        0xF4, 0x01, 0x01, 0x00, 0x00, 0x00, 0xD0, 0x07, 0x14, 0x00, 0x01, 0x00,
        0x01, 0x00, 0x00, 0x08, 0x00, 0x04, 0x64, 0x00, 0x64, 0x00, 0x01, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(b, expected);
    ParameterSet t;
    t.v.fill(0);
    t.Unpack(b.data());
    EXPECT_EQ(t.v, s.v);
}

// Each row spoils one field of an otherwise valid set. Some fields go to the nearest limit, such
// as threshold 2000 to 950 or evaluation mode 9 to 3; others fall back to a fixed value, such as
// power 1200 to 500 or RS232 mode 5 to 0. An evaluation end of 5000 is cut to the 2048 pixels
// passed in.
TEST(Corrections, BringEveryFieldIntoRange) {
    struct Case {
        Field field;
        std::uint16_t in;
        std::uint16_t out;
    };
    const Case cases[] = {
        {kPower, 1200, 500},
        {kPower, 1000, 1000},
        {kEvalEnd, 0, 256},
        {kEvalEnd, 5000, 2048},
        {kEvalBegin, 3000, 1},
        {kUpperTolerance, 0, 1},
        {kUpperTolerance, 9999, 2048},
        {kLowerTolerance, 0, 1},
        {kVideoThreshold, 5, 10},
        {kVideoThreshold, 2000, 950},
        {kAnalogOutMode, 8, 0},
        {kPolarity, 3, 1},
        {kEvalMode, 9, 3},
        {kPowerMode, 3, 0},
        {kBackgroundMode, 2, 1},
        {kTriggerMode, 6, 0},
        {kHardwareMode, 4, 3},
        {kAverage, 2048, 1024},
        {kRs232Mode, 5, 0},
        {kRs232Baudrate, 5, 4},
        {kWorkingMode, 2, 0},
        {kVideoSmooth, 65, 64},
        {kDigitalOutMode, 4, 0},
    };
    for (const Case& c : cases) {
        ParameterSet s;
        s[c.field] = c.in;
        CorrectParameterSet(s, 2048);
        EXPECT_EQ(s[c.field], c.out) << kFields[c.field].key << " " << c.in;
    }
    // A valid set must come through unchanged on a longer line too: its evaluation end of 2048 is
    // not stretched to 4096.
    ParameterSet untouched;
    ParameterSet corrected = untouched;
    CorrectParameterSet(corrected, 4096);
    EXPECT_EQ(corrected.v, untouched.v);
}

// Microseconds are rounded to whole tenths of a millisecond in both directions. LimitExposure
// takes the entry, sensor class, CCD mode and base minimum: 2.0 ms in class 4, mode 1 is raised to
// 2.7, while 3.0 stays.
TEST(Exposure, ConversionsAndSliderMinimum) {
    EXPECT_EQ(ExposureUsFromMs(1.26), 1300);
    EXPECT_EQ(ExposureUsFromMs(2.0), 2000);
    EXPECT_DOUBLE_EQ(ExposureMsFromUs(1349), 1.3);
    EXPECT_DOUBLE_EQ(ExposureMsFromUs(2000), 2.0);
    EXPECT_DOUBLE_EQ(ExposureSliderMinimum(4, 2, 5.4), 1.3);
    EXPECT_DOUBLE_EQ(ExposureSliderMinimum(4, 1, 5.4), 2.7);
    EXPECT_DOUBLE_EQ(ExposureSliderMinimum(4, 0, 5.4), 5.4);
    EXPECT_DOUBLE_EQ(ExposureSliderMinimum(1, 2, 5.0), 5.0);
    EXPECT_DOUBLE_EQ(LimitExposure(0.5, 1, 2, 5.0), 5.0);  // class 1 never below the minimum
    EXPECT_DOUBLE_EQ(LimitExposure(0.5, 4, 2, 5.4), 1.3);
    EXPECT_DOUBLE_EQ(LimitExposure(2.0, 4, 1, 5.4), 2.7);
    EXPECT_DOUBLE_EQ(LimitExposure(3.0, 4, 1, 5.4), 3.0);
}

// Beyond the limit an entry becomes one less than the limit, 2048 - 1000 - 1 = 1047, but 4096 on a
// line of 4096 pixels is kept.
TEST(Limits, ToleranceAndTeachEntries) {
    EXPECT_EQ(LimitUpperTolerance(1200, 1000, 2048), 1047);
    EXPECT_EQ(LimitUpperTolerance(100, 1000, 2048), 100);
    EXPECT_EQ(LimitLowerTolerance(1500, 1000), 999);
    EXPECT_EQ(LimitLowerTolerance(999, 1000), 999);
    EXPECT_EQ(LimitTeach(0, 4096), 1);
    EXPECT_EQ(LimitTeach(5000, 4096), 4095);
    EXPECT_EQ(LimitTeach(4096, 4096), 4096);
}

// 1000 pixels at 10 µm are 10 mm. Mode 0 adds the offset of 35500 µm as 35 whole millimetres; mode
// 2 measures a distance and leaves it out.
TEST(Millimetres, TeachValueByEvaluationMode) {
    ParameterSet s;
    s[kTeachValue] = 1000;
    s[kEvalMode] = 0;
    EXPECT_DOUBLE_EQ(TeachMm(s, 10.0, 35500), 45.0);
    s[kEvalMode] = 2;
    EXPECT_DOUBLE_EQ(TeachMm(s, 10.0, 35500), 10.0);
    EXPECT_EQ(EvalModeLabels(1)[2], "  PEAK-TO-PEAK");
    EXPECT_EQ(EvalModeLabels(0)[3], "  CENTER");
}

class ParameterFileTest : public ::testing::Test {
  protected:
    // Uses the same file name each time, so a file has to be read before the next call.
    std::string Write(const std::string& text) {
        const std::string p = dir.File("p.ini");
        test::WriteBytes(p, text);
        return p;
    }

    // Googletest builds a new fixture for each test, so no test sees another's files.
    test::TempDir dir;
};

TEST_F(ParameterFileTest, RoundTripRestoresEveryFieldInBlockOrder) {
    ParameterSet s;
    // A different number per field reveals swapped fields. Many lie outside the field's range,
    // such as 1007 for the power mode, so the round trip also shows that neither writing nor
    // reading corrects anything.
    for (std::size_t i = 0; i < kParameterCount; ++i)
        s.v[i] = static_cast<std::uint16_t>(1000 + 7 * i);
    s.v[0] = 65535;
    const auto path = dir.File("K-VOR-MXpara.ini");
    ASSERT_TRUE(WriteParameterFile(s, path));
    ParameterSet t;
    t.v.fill(0);
    EXPECT_TRUE(ReadParameterFile(t, path).Ok());
    EXPECT_EQ(t.v, s.v);

    const std::string text = test::ReadBytes(path);
    EXPECT_EQ(text.substr(0, 36), "[PARAMETER]\r\nPower = 65535\r\nPower-Mo");
    // Needed before the order check: if the key were missing, find would return npos, the largest
    // value, and the comparison below would pass.
    ASSERT_NE(text.find("Video-Smooth"), std::string::npos);
    EXPECT_LT(text.find("Teach-Value"), text.find("Video-Smooth"));
}

TEST_F(ParameterFileTest, KeysFoundAnywayChangeOnlyTheirFields) {
    struct Case {
        const char* name;
        std::string text;
        // Applies the expected changes to a set with start values, so the comparison also covers
        // the fields the file does not mention.
        std::function<void(ParameterSet&)> expect;
    };
    // Key and section names match in either case and with blanks around them. An unknown key is
    // skipped even if its value is no number, and an evaluation end of 0 is taken as read, since
    // range correction is not the reader's task.
    const Case cases[] = {
        {"teach only", "[PARAMETER]\r\nTeach-Value = 1500\r\n",
         [](ParameterSet& s) { s[kTeachValue] = 1500; }},
        {"lower case, other order, blanks, edge values",
         "[ parameter ]\nvideo-smooth=3\n  EVAL-END  =  0 \npower = 65535\nNo-Such-Key = x\r",
         [](ParameterSet& s) {
             s[kVideoSmooth] = 3;
             s[kEvalEnd] = 0;
             s[kPower] = 65535;
         }},
        {"empty value keeps its field, blanks after the last line end",
         "[PARAMETER]\nPower =\nPolarity = 0\n  ", [](ParameterSet& s) { s[kPolarity] = 0; }},
        // Edited by hand: the last line without its line end is whole when it parses.
        {"no line end after the last value", "[PARAMETER]\r\nPower = 600\r\nTeach-Value = 12",
         [](ParameterSet& s) {
             s[kPower] = 600;
             s[kTeachValue] = 12;
         }},
        {"16 bits full, a comment last", "[PARAMETER]\nPower = 65535\n; end",
         [](ParameterSet& s) { s[kPower] = 65535; }},
    };
    for (const Case& c : cases) {
        ParameterSet got;
        EXPECT_TRUE(ReadParameterFile(got, Write(c.text)).Ok()) << c.name;
        ParameterSet want;
        c.expect(want);
        EXPECT_EQ(got.v, want.v) << c.name;
    }
}

// One bad value, a cut-off end or a file that is not a parameter file changes nothing.
TEST_F(ParameterFileTest, BadFilesAreRejectedWholeAndSayWhy) {
    using E = ParameterFileError;
    struct Case {
        const char* name;
        std::string text;
        E error;
        // Null where only the kind of error matters.
        const char* message;
    };
    // Several rows put a good teach value of 1500 before the bad line, so a reader that stored
    // fields as it went would fail the comparison with the start values. Line numbers count from 1
    // and include the section and blank lines. Control bytes from the file appear in the message
    // as \x01 and not raw.
    const Case cases[] = {
        {"above 16 bits", "[PARAMETER]\nTeach-Value = 1500\nPower = 70000\n", E::BadValue,
         "Parameter not read from file! Line 3: Power = 70000 is not 0...65535."},
        {"one above 16 bits", "[PARAMETER]\nPower = 65536\n", E::BadValue,
         "Parameter not read from file! Line 2: Power = 65536 is not 0...65535."},
        {"negative", "[PARAMETER]\nTeach-Value = 1500\nAverage = -1\n", E::BadValue,
         "Parameter not read from file! Line 3: Average = -1 is not 0...65535."},
        {"partly a number", "[PARAMETER]\r\n\r\nTeach-Value = 12x\r\n", E::BadValue,
         "Parameter not read from file! Line 3: Teach-Value = 12x: \"x\" follows the number."},
        {"a comment behind the value", "[PARAMETER]\nPower = 1500 ; comment\n", E::BadValue,
         "Parameter not read from file! Line 2: Power = 1500 ; comment: \"; comment\" follows "
         "the number."},
        {"binary bytes in the value", std::string("[PARAMETER]\nPower = \x01\x1b[2J\n"),
         E::BadValue,
         "Parameter not read from file! Line 2: Power = \\x01\\x1B[2J is not 0...65535."},
        {"real number", "[PARAMETER]\nPolarity = 1.5\n", E::BadValue, nullptr},
        {"cut inside the last key", "[PARAMETER]\r\nPower = 600\r\nTeach-Va", E::CutOff,
         "Parameter not read from file! The file is cut off."},
        {"other section", "[OTHER]\nPower = 1\n", E::NotParameterFile,
         "Parameter not read from file! No parameter in the file."},
        {"empty file", "", E::NotParameterFile, nullptr},
        {"binary garbage",
         std::string("\x00\xff[PARA\r\n=\x01\x02\n;x\n", 16) + std::string(200000, 'A') + "\n",
         E::NotParameterFile, nullptr},
        {"larger than any parameter file",
         "[PARAMETER]\nPower = 1\n" + std::string(core::kIniMaxFileBytes, ' ') + "\n", E::TooLarge,
         "Parameter not read from file! The file is larger than 256 kB, which no parameter file "
         "is."},
    };
    for (const Case& c : cases) {
        ParameterSet got;
        const ParameterFileResult r = ReadParameterFile(got, Write(c.text));
        EXPECT_EQ(r.error, c.error) << c.name;
        if (c.message) {
            EXPECT_EQ(ParameterFileMessage(r), c.message) << c.name;
        }
        EXPECT_EQ(got.v, ParameterSet{}.v) << c.name;
    }
    ParameterSet missing;
    // A missing file and a directory give the same error. One set goes through all the failing
    // reads here and must still hold its start values at the end.
    EXPECT_EQ(ReadParameterFile(missing, dir.File("nothing.ini")).error, E::Unreadable);
    EXPECT_EQ(ReadParameterFile(missing, dir.Path().string()).error, E::Unreadable);
    // A device that never ends is read no further than the limit.
    EXPECT_EQ(ReadParameterFile(missing, "/dev/zero").error, E::TooLarge);
    EXPECT_EQ(missing.v, ParameterSet{}.v);
}

}  // namespace
}  // namespace kvor::params

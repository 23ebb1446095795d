// Recordings read back: the four kinds of file, and what a file that does not parse says.
#include <gtest/gtest.h>

#include <cmath>

#include "recorder/RecorderFile.h"
#include "recorder/RecordingReader.h"

namespace kvor::recorder {
namespace {

// Builds a recorder file of four rows with the program's own writer, so reader and writer are
// tested against each other. A slope of 163840 stands for 10 µm per pixel, and 0 makes the file
// uncalibrated.
std::string RecorderBytes(std::uint32_t slope) {
    RecorderHeader h{"12-17-2026", "23:59:58", 0.5, 4, 35000, slope};
    std::string bytes = RecorderHeaderText(h, 0);
    measure::MeasurementFrame f{};
    const int values[] = {2048, 0, 2050, 2046};
    // The rows are one second apart although the header says 0.5, so the expected times 0, 2 and 3
    // must come from the clock column.
    const char* times[] = {"23:59:58", "23:59:59", "00:00:00", "00:00:01"};
    for (int i = 0; i < 4; ++i) {
        f.value = static_cast<std::uint16_t>(values[i]);
        // Pixel 2048 gives 55480 µm, read back as 55.48 mm. The row with pixel value 0 still gets
        // 35000 here, so it is the pixel value that marks a missing measurement. The column is
        // filled for slope 0 too, where the reader must ignore it.
        f.valueUm = static_cast<std::uint32_t>(values[i] * 10 + 35000);
        f.edgeCount = 2;
        bytes += RecorderRowText(times[i], f);
    }
    return bytes;
}

// Rows at the given clock times, values 1000, 1001, ...
std::string FastRecorderBytes(double increment, const std::vector<const char*>& times) {
    // The header announces 9 samples while the callers pass 4 or 5 rows: the count need not match.
    // Slope 0 makes the values come back in pixels.
    std::string bytes = RecorderHeaderText({"12-17-2026", "10:00:00", increment, 9, 0, 0}, 0);
    measure::MeasurementFrame f{};
    for (std::size_t i = 0; i < times.size(); ++i) {
        f.value = static_cast<std::uint16_t>(1000 + i);
        bytes += RecorderRowText(times[i], f);
    }
    return bytes;
}

// Time is in seconds from the first row, not from the start in the header: the fast files start at
// 10:00:00, yet their first row at 10:00:01 is time 0.
TEST(ReadRecording, EachKindGivesItsValuesOverTime) {
    struct Case {
        const char* what;
        std::string bytes;
        RecordingKind kind;
        const char* unit;
        std::vector<double> time, value;
        // Counts the rows of the file, including those left out for having no measurement, so it
        // can exceed the number of values.
        std::size_t rows;
    };
    // The checks after the loop pick cases 2 and 5 by index, so new cases belong at the end. In
    // the CSV a pixel value of 0 drops the row, and a file whose millimetre values are all 0 is
    // read in pixels.
    const Case cases[] = {
        // The row without a measurement is left out; the clock passes midnight.
        {"recorder, calibrated", RecorderBytes(163840), RecordingKind::RecorderFile, "mm",
         {0, 2, 3}, {55.48, 55.5, 55.46}, 4},
        {"recorder, uncalibrated", RecorderBytes(0), RecordingKind::RecorderFile, "pixel",
         {0, 2, 3}, {2048, 2050, 2046}, 4},
        {"measure csv",
         "time_ms,value_px,value_mm,edge_left\n"
         "1700000000000,1000,50.5,10\n1700000000250,0,0,0\n1700000000500,1002,50.52,11\n",
         RecordingKind::MeasureCsv, "mm", {0, 0.5}, {50.5, 50.52}, 3},
        {"measure csv, uncalibrated", "time_ms,value_px,value_mm\n5000,1000,0\n6000,1001,0\n",
         RecordingKind::MeasureCsv, "pixel", {0, 1}, {1000, 1001}, 2},
        {"measure jsonl",
         "{\"time_ms\": 1000, \"value_px\": 1000, \"value_mm\": 50.5, \"input1\": 1}\n"
         "{\"time_ms\": 3000, \"value_px\": 1001, \"value_mm\": 50.51, \"in_tolerance\": 0}\n",
         RecordingKind::MeasureJsonl, "mm", {0, 2}, {50.5, 50.51}, 2},
        {"roll history",
         "Time (UTC),Samples,Upper band [pixel],Lower band [pixel],Value [pixel],Value min "
         "[pixel]\n2026-12-31T23:59:59.750Z,3,1100,900,1000,990\n"
         "2027-01-01T00:00:00.250Z,2,1110,890,0,0\n2027-01-01T00:00:01.000Z,2,1120,880,1010,1000\n",
         RecordingKind::RollHistory, "pixel", {0, 1.25}, {1000, 1010}, 3},
        // The rows of one clock second are spread over it: an increment apart, or evenly
        // when triggered (increment 0).
        {"recorder, 0.1 s",
         FastRecorderBytes(0.1, {"10:00:01", "10:00:01", "10:00:01", "10:00:02", "10:00:02"}),
         RecordingKind::RecorderFile, "pixel", {0, 0.1, 0.2, 1, 1.1},
         {1000, 1001, 1002, 1003, 1004}, 5},
        {"recorder, triggered",
         FastRecorderBytes(0, {"10:00:01", "10:00:01", "10:00:01", "10:00:01"}),
         RecordingKind::RecorderFile, "pixel", {0, 0.25, 0.5, 0.75}, {1000, 1001, 1002, 1003}, 4},
    };
    for (const Case& c : cases) {
        Recording r;
        ReadError e;
        ASSERT_TRUE(ReadRecording(c.bytes, r, e)) << c.what << ": line " << e.line << " " << e.why;
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.unit, c.unit) << c.what;
        EXPECT_EQ(r.rows, c.rows) << c.what;
        // Must stop the test on a mismatch, since the loop below indexes both vectors.
        ASSERT_EQ(r.value.size(), c.value.size()) << c.what;
        for (std::size_t i = 0; i < c.value.size(); ++i) {
            EXPECT_NEAR(r.time[i], c.time[i], 1e-9) << c.what << " " << i;
            EXPECT_NEAR(r.value[i], c.value[i], 1e-9) << c.what << " " << i;
        }
    }
    Recording r;
    ReadError e;
    ASSERT_TRUE(ReadRecording(cases[5].bytes, r, e));
    // Taken from the last row; the first one has 1100 and 900.
    EXPECT_EQ(r.upperLimit, 1120.0);  // the newest band
    EXPECT_EQ(r.lowerLimit, 880.0);
    ASSERT_TRUE(ReadRecording(cases[2].bytes, r, e));
    // The first time_ms, 1700000000000, written as UTC.
    EXPECT_EQ(r.start, "2023-11-14 22:13:20 UTC");
    // This CSV has no band columns, so the limit stays without a value.
    EXPECT_FALSE(r.lowerLimit);
}

TEST(ReadRecording, AFileThatDoesNotParseNamesTheLineAndWhy) {
    const std::string recorder = RecorderBytes(163840);
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t line;
        const char* says;
    };
    const Case cases[] = {
        {"empty", "", 1, "empty"},
        {"foreign", "PK\x03\x04binary", 1, "not a recording"},
        {"cut inside a row", recorder.substr(0, recorder.size() - 9), 11, "ends inside this line"},
        {"cut in the header", recorder.substr(0, 40), 3, "time increment"},
        {"row with a word", recorder + "00:00:02\t12x\t1\t2\t2\t5\r\n", 12, "M-VALUE"},
        {"row with a bad time", recorder + "25:00:02\t12\t1\t2\t2\t5\r\n", 12, "HH:MM:SS"},
        {"value over 16 bits", recorder + "00:00:02\t70000\t1\t2\t2\t5\r\n", 12, "M-VALUE"},
        {"csv short row", "time_ms,value_px,value_mm\n1,2,3\n4,5\n", 3, "2 fields"},
        {"csv without values", "time_ms,edges\n1,2\n", 1, "value_px"},
        {"csv nan", "time_ms,value_px,value_mm\n1,nan,3\n", 2, "value_px"},
        {"jsonl cut", "{\"time_ms\": 1, \"value_px\": 2, \"value_mm\": 3}\n{\"time_ms\": 2, \"val",
         2, "ends inside this line"},
        {"jsonl text value", "{\"time_ms\": 1, \"value_px\": \"x\", \"value_mm\": 3}\n", 1,
         "value_px"},
        {"roll history bad time",
         "Time (UTC),Samples,Value [mm]\n2026-12-17 10:00:00,1,50\n", 2, "YYYY-MM-DD"},
    };
    for (const Case& c : cases) {
        Recording r;
        ReadError e;
        EXPECT_FALSE(ReadRecording(c.bytes, r, e)) << c.what;
        EXPECT_EQ(e.line, c.line) << c.what << ": " << e.why;
        // Only a fragment of the reason is compared, so the rest of the wording may change.
        EXPECT_NE(e.why.find(c.says), std::string::npos) << c.what << ": " << e.why;
    }
    Recording r;
    ReadError e;
    EXPECT_FALSE(ReadRecordingFile("/nonexistent/RECORD.DAT", r, e));
    EXPECT_EQ(e.line, 0u);
}

TEST(ComputeStatistics, MeanDeviationAndCapability) {
    // Far from zero, as millimetres of a sensor are: the deviation keeps its digits.
    const double v[] = {1000.001, 1000.003, 1000.002, 1000.004};
    // The values lie 1.5, 0.5, 0.5 and 1.5 thousandths from the mean, so the squares sum to 5e-6.
    // Divided by 3, one less than the count, this gives a deviation of about 0.00129.
    const Statistics s = ComputeStatistics(v, 4, 999.99, 1000.02);
    EXPECT_EQ(s.count, 4u);
    EXPECT_NEAR(s.mean, 1000.0025, 1e-9);
    const double sd = std::sqrt((2.25 + 0.25 + 0.25 + 2.25) * 1e-6 / 3);
    EXPECT_NEAR(s.deviation, sd, 1e-9);
    EXPECT_EQ(s.min, 1000.001);
    EXPECT_EQ(s.max, 1000.004);
    ASSERT_TRUE(s.cp && s.cpk);
    // Cp sets the width between the limits against six deviations, here about 3.87. Cpk takes the
    // distance to the nearer limit, 0.0125 below against 0.0175 above, over three deviations:
    // about 3.23.
    EXPECT_NEAR(*s.cp, 0.03 / (6 * sd), 1e-6);
    EXPECT_NEAR(*s.cpk, (1000.0025 - 999.99) / (3 * sd), 1e-6);  // nearer the lower limit
    // One limit is not enough for Cp, which needs the width between both.
    EXPECT_FALSE(ComputeStatistics(v, 4, std::nullopt, 1.0).cp);
    EXPECT_FALSE(ComputeStatistics(v, 1, 0.0, 1.0).cp);  // one value: no deviation
    EXPECT_EQ(ComputeStatistics(v, 0, 0.0, 1.0).count, 0u);
}

}  // namespace
}  // namespace kvor::recorder

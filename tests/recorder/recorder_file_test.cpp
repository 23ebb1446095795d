#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "recorder/RecorderFile.h"
#include "support/TempDir.h"

namespace kvor::recorder {
namespace {

TEST(RecorderFile, HeaderByteForByte) {
    RecorderHeader h{"12-15-2026", "14:03:00", 0.5, 100, 35000, 163840};
    EXPECT_EQ(RecorderHeaderText(h, 0),
              "Date:\t12-15-2026\r\nTime:\t14:03:00\r\nTime-Increment[s]:\t0.5\r\n"
              "Number of Samples:\t100\r\nOffset-Value [\xB5m]:\t35000\r\n"
              "Slope-Value [\xB5m/pixel]:\t10\r\nTIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[um]\r\n");
    h.umSlope = 204800;
    const std::string trigger = RecorderHeaderText(h, 1);
    EXPECT_NE(trigger.find("Time-Increment[s]:\t0\r\n"), std::string::npos);
    EXPECT_NE(trigger.find("/pixel]:\t12.5\r\n"), std::string::npos);
}

TEST(RecorderFile, RowsAsTheSpreadsheetReadsThem) {
    measure::MeasurementFrame f;
    EXPECT_EQ(RecorderRowText("14:03:07", f), "14:03:07\t0\t0\t0\t0\t0\r\n");
    f.value = 2048;
    f.edgeLeft = 1500;
    f.edgeRight = 2596;
    f.edgeCount = 2;
    f.valueUm = 55480;
    EXPECT_EQ(RecorderRowText("14:03:07", f), "14:03:07\t2048\t1500\t2596\t2\t55480\r\n");
    f.valueUm = 3000000000u;
    f.value = 65535;
    EXPECT_EQ(RecorderRowText("00:00:01", f), "00:00:01\t65535\t1500\t2596\t2\t-1294967296\r\n");
}

TEST(RecorderFile, HeaderThenRowsAppendToTheFile) {
    test::TempDir dir;
    const std::string path = dir.File("kvor_record_test.dat");
    ASSERT_TRUE(WriteRecorderHeader(path, {"01-02-2026", "03:04:05", 1, 2, 3, 16384}, 0));
    measure::MeasurementFrame f;
    f.value = 7;
    ASSERT_TRUE(AppendRecorderRow(path, "03:04:06", f));
    ASSERT_TRUE(AppendRecorderRow(path, "03:04:07", f));
    const std::string text = test::ReadBytes(path);
    EXPECT_EQ(text.substr(text.size() - 40), "03:04:06\t7\t0\t0\t0\t0\r\n03:04:07\t7\t0\t0\t0\t0\r\n");
    EXPECT_FALSE(AppendRecorderRow("/nonexistent-dir/x/RECORD.DAT", "00:00:00", f));
    // A full device takes the row into the buffer and refuses it when the file is closed.
    std::string why;
    EXPECT_FALSE(AppendRecorderRow("/dev/full", "00:00:00", f, &why));
    EXPECT_EQ(why, std::strerror(ENOSPC));
}

// A disk that fills up in the middle of a row: the row is taken back, the rows before it
// stay, so the file is still a whole recording. (A file size limit stands in for the full
// disk; it takes the bytes up to the limit and refuses the rest.)
TEST(RecorderFile, ARowThatDoesNotFitIsTakenBackWhole) {
    test::TempDir dir;
    const std::string path = dir.File("RECORD.DAT");
    measure::MeasurementFrame f{};
    f.value = 7;
    ASSERT_TRUE(AppendRecorderRow(path, "00:00:00", f));
    const std::uintmax_t row = std::filesystem::file_size(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = static_cast<rlim_t>(row * 3 + row / 2);
        const rlimit fsize{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(2);
        int rows = 1;
        while (AppendRecorderRow(path, "00:00:00", f)) ++rows;
        _exit(rows == 3 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 3 * row);
}

}  // namespace
}  // namespace kvor::recorder

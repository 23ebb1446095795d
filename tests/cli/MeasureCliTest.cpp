// kvor-cli measure and video as a process against the simulated sensor: the three row formats
// over TCP and a serial line, how a run ends (count, duration, Ctrl-C, a lost sensor), the
// tolerance check, and the errors that must stop a run before it reaches the sensor.
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CliRun.h"
#include "core/ParameterSet.h"

namespace kvor::test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    return fields;
}

constexpr const char* kCsvHeader =
    "time_ms,value_px,value_mm,edge_left,edge_right,edges,max_px,min_px,max_mm,min_mm,temperature_"
    "c,"
    "input1,input2,in_tolerance";

class MeasureCli : public ::testing::Test {
  protected:
    MeasureCli() {
        // A still line: every frame alike, so rows of different runs can be compared.
        sim.sim.PlaceLine(1500, false);
    }
    std::string File(const char* name) const { return dir_.filePath(name).toStdString(); }
    CliSim sim;
    QTemporaryDir dir_;
};

// One row of each format, read as the window reads the frame: pixels, the sensor's
// micrometres as millimetres, and held maximum and minimum as exact positions (calibration
// of the simulated sensor: 12.5 um a pixel, offset 35000 um).
TEST_F(MeasureCli, EachFormatHoldsTheSameFrame) {
    const auto csv = RunCli({"--tcp", sim.Target(), "measure", "--count", "3"});
    ASSERT_EQ(csv.exit, 0) << csv.err;
    const auto lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 4u) << csv.out;
    EXPECT_EQ(lines[0], kCsvHeader);
    EXPECT_NE(csv.err.find("3 rows, mean "), std::string::npos) << csv.err;
    const auto f = Split(lines[1], ',');
    ASSERT_EQ(f.size(), 14u) << lines[1];
    const int value = std::stoi(f[1]), maxPx = std::stoi(f[6]);
    EXPECT_GT(value, 0);
    EXPECT_DOUBLE_EQ(std::stod(f[8]), maxPx * 12.5 / 1000 + 35.0);
    const auto g = Split(lines[2], ',');
    EXPECT_EQ(std::vector(g.begin() + 1, g.begin() + 10),
              std::vector(f.begin() + 1, f.begin() + 10));

    const auto jsonl =
        RunCli({"--tcp", sim.Target(), "measure", "--count", "1", "--format", "jsonl"});
    ASSERT_EQ(jsonl.exit, 0) << jsonl.err;
    ASSERT_EQ(Lines(jsonl.out).size(), 1u) << jsonl.out;
    EXPECT_NE(jsonl.out.find("\"value_px\": " + f[1] + ", \"value_mm\": " + f[2] +
                             ", \"edge_left\": " + f[3]),
              std::string::npos)
        << jsonl.out;
    EXPECT_EQ(jsonl.out.back(), '\n');

    const auto dat = RunCli({"--tcp", sim.Target(), "measure", "--count", "2", "--format", "dat",
                             "-o", File("rec.dat")});
    ASSERT_EQ(dat.exit, 0) << dat.err;
    EXPECT_EQ(dat.out.rfind("2 rows, mean ", 0), 0u) << dat.out;
    const std::string file = ReadAll(File("rec.dat"));
    EXPECT_EQ(file.rfind("Date:\t", 0), 0u);
    for (const char* line :
         {"\r\nTime-Increment[s]:\t0\r\n", "\r\nNumber of Samples:\t2\r\n",
          "\r\nOffset-Value [\xB5m]:\t35000\r\n", "\r\nSlope-Value [\xB5m/pixel]:\t12.5\r\n",
          "\r\nTIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[um]\r\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line;
    const auto rows = Lines(file.substr(file.find("M-VAL[um]\r\n") + 11));
    ASSERT_EQ(rows.size(), 2u) << file;
    const auto r = Split(rows[0], '\t');
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[1], f[1]);
    EXPECT_EQ(r[2], f[3]);
    EXPECT_EQ(r[4], f[5]);
    EXPECT_DOUBLE_EQ(std::stod(r[5]) / 1000, std::stod(f[2]));
}

TEST_F(MeasureCli, OverASerialLine) {
    sim::Simulator serial;
    const std::string link = File("ttyKVOR");
    serial.ServePty(link);
    serial.Start();
    const auto r = RunCli({"--serial", link, "measure", "--count", "5", "-o", File("rows.csv")});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out.rfind("5 rows, mean ", 0), 0u) << r.out;
    const auto lines = Lines(ReadAll(File("rows.csv")));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], kCsvHeader);
}

// A run ends after the rows or the seconds asked for; the check compares the mean in mm.
TEST_F(MeasureCli, CountDurationAndCheck) {
    const auto counted = RunCli({"--tcp", sim.Target(), "measure", "--count", "25"});
    ASSERT_EQ(counted.exit, 0) << counted.err;
    EXPECT_EQ(Lines(counted.out).size(), 26u);

    const auto timed =
        RunCli({"--tcp", sim.Target(), "measure", "--duration", "0.3", "-o", File("timed.csv")});
    ASSERT_EQ(timed.exit, 0) << timed.err;
    const auto lines = Lines(ReadAll(File("timed.csv")));
    ASSERT_GT(lines.size(), 2u);
    const long long first = std::stoll(lines[1]), last = std::stoll(lines.back());
    EXPECT_GE(last, first);
    EXPECT_LT(last - first, 5000);  // ended by the clock, not by a count

    const auto row = Split(Lines(counted.out)[1], ',');
    const double mm = std::stod(row[2]);
    const std::string inside = std::to_string(mm - 0.5) + ":" + std::to_string(mm + 0.5);
    const auto pass = RunCli({"--tcp", sim.Target(), "measure", "--count", "10", "--check", inside,
                              "-o", File("c.csv")});
    EXPECT_EQ(pass.exit, 0) << pass.err;
    EXPECT_NE(pass.out.find("10 rows, mean "), std::string::npos) << pass.out;
    EXPECT_NE(pass.out.find(", within "), std::string::npos) << pass.out;

    const std::string below = std::to_string(mm + 1) + ":" + std::to_string(mm + 2);
    const auto fail = RunCli(
        {"--tcp", sim.Target(), "measure", "--count", "10", "--check", below, "-o", File("c.csv")});
    EXPECT_EQ(fail.exit, 7);
    EXPECT_NE(fail.err.find("kvor-cli: check: the mean "), std::string::npos) << fail.err;
    EXPECT_NE(fail.err.find("of 10 rows is outside"), std::string::npos) << fail.err;
    EXPECT_EQ(Lines(ReadAll(File("c.csv"))).size(), 11u);  // the rows stay
}

// Ctrl-C ends the run between two polls: every row in the file is whole, and as many as the
// tool reports; the run ends as interrupted.
TEST_F(MeasureCli, CtrlCKeepsEveryCompleteRow) {
    const std::string path = File("stream.csv");
    QProcess p;
    p.start(QStringLiteral(KVOR_CLI_PROGRAM), ToQt({"--tcp", sim.Target(), "measure", "-o", path}));
    ASSERT_TRUE(p.waitForStarted(10000));
    for (int i = 0; i < 2000 && Lines(ReadAll(path)).size() < 50; ++i) p.waitForFinished(10);
    ASSERT_GE(Lines(ReadAll(path)).size(), 50u) << "no rows appeared";
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130) << p.readAllStandardError().toStdString();

    const std::string text = ReadAll(path);
    ASSERT_EQ(text.back(), '\n');
    const auto lines = Lines(text);
    for (std::size_t i = 1; i < lines.size(); ++i)
        ASSERT_EQ(Split(lines[i], ',').size(), 14u) << "line " << i << ": " << lines[i];
    const std::string out = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(out.substr(0, out.find(' ')), std::to_string(lines.size() - 1)) << out;
}

// A sensor that goes away mid-run: the rows so far stay, the exit code says the link failed;
// likewise a file that cannot take a row.
TEST_F(MeasureCli, FailuresMidRunKeepTheRowsAndSaySo) {
    sim::Options o;
    o.dropAfter = 40;
    CliSim dropping(o);
    const auto r =
        RunCli({"--tcp", dropping.Target(), "measure", "--count", "100", "-o", File("d.csv")});
    EXPECT_EQ(r.exit, 3) << r.err;
    EXPECT_NE(r.err.find("measurement after 40 rows"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.rfind("40 rows, mean ", 0), 0u) << r.out;
    EXPECT_EQ(Lines(ReadAll(File("d.csv"))).size(), 41u);

    // A full disk mid-run is a file error, never a success.
    const auto full = RunCli(
        {"--tcp", sim.Target(), "measure", "--count", "5", "--format", "jsonl", "-o", "/dev/full"});
    EXPECT_EQ(full.exit, 5);
    EXPECT_NE(full.err.find("cannot write row 1 to /dev/full"), std::string::npos) << full.err;
}

// A disk that fills up mid-run keeps every whole row that fitted, though rows are written
// many at a time, and the error names the first row that did not fit.
TEST_F(MeasureCli, AFullDiskKeepsEveryWholeRowThatFitted) {
    const std::string disk = File("disk");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(disk)));
    if (geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "a small disk needs root to mount it";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    const auto r =
        RunCli({"--tcp", sim.Target(), "measure", "--count", "5000", "-o", disk + "/rows.csv"});
    EXPECT_EQ(r.exit, 5) << r.err;
    const std::string text = ReadAll(disk + "/rows.csv");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::size_t rows = Lines(text).size() - 1;  // under the header
    EXPECT_GT(rows, 50u);
    EXPECT_NE(r.err.find("cannot write row " + std::to_string(rows + 1) + " to "),
              std::string::npos)
        << r.err;
}

// An existing file is replaced whole: the rows or the video signal go into a new file with the
// old one's mode, which takes its place (a hard link to the old file keeps the old bytes). A
// sensor that fails before the first row or the signal leaves the old file as it was, and no
// new file behind. A redirection's file (-o /dev/stdout >>) gets them behind what it holds.
TEST_F(MeasureCli, AnExistingFileIsReplacedWholeOrNotAtAll) {
    sim::Options failing;
    failing.fault.kind = sim::FaultKind::Error;
    const struct {
        std::vector<std::string> command;
        int failOrder;  // the request of the first row or the signal
        const char* begins;
    } cases[] = {
        {{"measure", "--count", "3"}, 8, "time_ms,value_px,"},
        {{"measure", "--count", "3", "--format", "dat"}, 8, "Date:\t"},
        {{"video"}, 9, "sample,pixel,value,threshold\n"},
    };
    namespace fs = std::filesystem;
    const std::string path = File("out"), link = File("old");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.begins);
        fs::remove(path);
        fs::remove(link);
        WriteText(path, "old\n");
        fs::permissions(path, fs::perms(0640));
        fs::create_hard_link(path, link);
        failing.fault.order = c.failOrder;
        CliSim refusing(failing);
        std::vector<std::string> args{"--tcp", refusing.Target()};
        args.insert(args.end(), c.command.begin(), c.command.end());
        args.insert(args.end(), {"-o", path});
        EXPECT_EQ(RunCli(args).exit, 4);
        EXPECT_EQ(ReadAll(path), "old\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path().toStdString()), {}), 2);

        args[1] = sim.Target();
        const auto r = RunCli(args);
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(ReadAll(path).rfind(c.begins, 0), 0u);
        EXPECT_EQ(ReadAll(link), "old\n");
        EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path().toStdString()), {}), 2);

        QProcess p;
        p.setStandardOutputFile(QString::fromStdString(link), QIODevice::Append);
        args.back() = "/dev/stdout";
        p.start(QStringLiteral(KVOR_CLI_PROGRAM), ToQt(args));
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(ReadAll(link).rfind(std::string("old\n") + c.begins, 0), 0u) << ReadAll(link);
    }
}

// Usage and file errors end the run before anything reaches the sensor; an existing file
// stays as it was.
TEST_F(MeasureCli, BadInputSendsNothing) {
    std::ofstream(File("keep.csv")) << "old\n";
    const struct {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {{"--count", "0"}, 2},
        {{"--count", "5", "--duration", "1"}, 2},
        {{"--duration", "-1"}, 2},
        {{"--format", "xml"}, 2},
        {{"--format", "dat", "--count", "32001"}, 2},
        {{"--check", "5"}, 2},
        {{"--check", "6:5"}, 2},
        {{"--count"}, 2},
        {{"--rate", "3"}, 2},
        {{"-o", File("no/such/dir/rows.csv")}, 5},
        {{"-o", dir_.path().toStdString()}, 5},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--tcp", sim.Target(), "measure"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = RunCli(args);
        EXPECT_EQ(r.exit, c.exit) << c.args.front() << ": " << r.err;
        EXPECT_EQ(r.err.rfind("kvor-cli: ", 0), 0u) << r.err;
    }
    EXPECT_EQ(RunCli({"--tcp", sim.Target(), "video", "-o", File("no/dir/v.csv")}).exit, 5);
    EXPECT_EQ(sim.sim.Connections(), 0);
    // A sensor that cannot be reached leaves an existing file alone.
    const auto silent = RunCli(
        {"--tcp", "127.0.0.1:" + std::to_string(SilentPort()), "measure", "-o", File("keep.csv")});
    EXPECT_EQ(silent.exit, 3);
    EXPECT_EQ(ReadAll(File("keep.csv")), "old\n");
}

TEST_F(MeasureCli, VideoWritesOneSignalWithItsThreshold) {
    const auto r = RunCli({"--tcp", sim.Target(), "video", "-o", File("video.csv")});
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto lines = Lines(ReadAll(File("video.csv")));
    ASSERT_EQ(lines.size(), 257u);
    EXPECT_EQ(lines[0], "sample,pixel,value,threshold");
    // 4096 pixels: a sample every 16 pixels; the threshold line from the parameter set.
    const int threshold = sim.sim.Ram()[params::kVideoThreshold] * 1024 / 100;
    EXPECT_EQ(lines[1], "0,0," + Split(lines[1], ',')[2] + "," + std::to_string(threshold));
    EXPECT_EQ(lines[256].rfind("255,4080,", 0), 0u) << lines[256];
    int brightest = 0;
    for (std::size_t i = 1; i < lines.size(); ++i)
        brightest = std::max(brightest, std::stoi(Split(lines[i], ',')[2]));
    EXPECT_GT(brightest, threshold);  // the laser line stands above it

    const auto out = RunCli({"--tcp", sim.Target(), "video"});
    EXPECT_EQ(Lines(out.out).size(), 257u);
}

}  // namespace
}  // namespace kvor::test

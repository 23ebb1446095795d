// kvor-cli run unattended, as a production line runs it: files it must write into without
// replacing them, signals that end every wait, several sensors with one output shape, and the
// checks of a parameter file before it is sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <filesystem>
#include <sstream>
#include <thread>

#include "CliRun.h"
#include "core/ParameterSet.h"

namespace kvor::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A loopback port that takes no connection: its queue is full, so a connect waits until its
// time-out, as a sensor behind a dead route does.
class DeadPort {
  public:
    DeadPort() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 0);
        socklen_t n = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        // Fill the queue; later connects are not answered.
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers_.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~DeadPort() {
        for (int fd : fillers_) ::close(fd);
        ::close(listener_);
    }
    std::string Target() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

class Unattended : public ::testing::Test {
  protected:
    std::string File(const char* name) const { return dir_.filePath(name).toStdString(); }

    // Starts kvor-cli and waits until `ready` holds (or 20 s).
    void Start(QProcess& p, const std::vector<std::string>& args,
               const std::function<bool()>& ready = {}) {
        p.start(QStringLiteral(KVOR_CLI_PROGRAM), ToQt(args));
        ASSERT_TRUE(p.waitForStarted(10000));
        for (int i = 0; ready && i < 2000 && !ready(); ++i) p.waitForFinished(10);
        if (ready) {
            ASSERT_TRUE(ready()) << "never ready";
        }
    }
    // Sends the signal and gives the program `seconds` to end; the seconds it took.
    double StopWith(QProcess& p, int signal, int seconds = 5) {
        QElapsedTimer t;
        t.start();
        ::kill(static_cast<pid_t>(p.processId()), signal);
        if (!p.waitForFinished(seconds * 1000)) {
            p.kill();
            p.waitForFinished(5000);
            ADD_FAILURE() << "kvor-cli did not end on signal " << signal;
        }
        return t.elapsed() / 1000.0;
    }

    QTemporaryDir dir_;
};

// -o writes into what it names: a symbolic link keeps leading to its file, a FIFO stays a
// FIFO and carries the bytes, a read-only file keeps its bytes and its mode.
TEST_F(Unattended, OutputFilesAreWrittenIntoNotReplaced) {
    CliSim s;
    WriteText(File("real.ini"), "old");
    fs::create_symlink(File("real.ini"), File("link.ini"));
    const auto linked = RunCli({"--tcp", s.Target(), "params", "get", "-o", File("link.ini")});
    ASSERT_EQ(linked.exit, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(File("link.ini")));
    EXPECT_TRUE(Has(ReadAll(File("real.ini")), "Power = 500\r\n"));

    ASSERT_EQ(::mkfifo(File("pipe").c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] { piped = ReadAll(File("pipe")); });
    const auto fifo = RunCli({"--tcp", s.Target(), "calib", "read", "-o", File("pipe")});
    reader.join();
    EXPECT_EQ(fifo.exit, 0) << fifo.err;
    EXPECT_EQ(piped.rfind("[HEADER]\r\nHW-TYPE\t571116\r\n", 0), 0u) << piped;
    EXPECT_TRUE(fs::is_fifo(File("pipe")));

    WriteText(File("frozen.ini"), "frozen");
    fs::permissions(File("frozen.ini"), fs::perms(0444));
    const auto frozen = RunCli({"--tcp", s.Target(), "hwinfo", "-o", File("frozen.ini")});
    EXPECT_EQ(frozen.exit, 5);
    EXPECT_TRUE(Has(frozen.err, "cannot write the hardware info file " + File("frozen.ini") +
                                    ": the file is read-only"))
        << frozen.err;
    EXPECT_EQ(ReadAll(File("frozen.ini")), "frozen");
    EXPECT_EQ(fs::status(File("frozen.ini")).permissions(), fs::perms(0444));
}

// -o /dev/stdout, with standard output redirected into a file or a pipe: the output keeps
// the file or the pipe to itself, the result line goes to standard error (it was written over
// the file's first bytes, or behind them), and a --json object follows the output's bytes.
TEST_F(Unattended, OutputOnStandardOutputKeepsItToItself) {
    CliSim s;
    const struct {
        std::vector<std::string> command;
        const char* begins;
        const char* result;
    } cases[] = {
        {{"params", "get"}, "[PARAMETER]\r\n", "parameter set read from RAM into /dev/stdout"},
        {{"calib", "read"}, "[HEADER]\r\n", "calibration header HW-TYPE 571116"},
        {{"hwinfo"}, "[GENERAL INFO]\r\n", "hardware info file /dev/stdout"},
        {{"video"}, "sample,pixel,value,threshold\n", "video signal, 256 samples"},
        {{"measure", "--count", "2"}, "time_ms,value_px,", "2 rows, mean "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        std::vector<std::string> args{"--tcp", s.Target()};
        args.insert(args.end(), c.command.begin(), c.command.end());
        args.insert(args.end(), {"-o", "/dev/stdout"});
        QProcess p;
        p.setStandardOutputFile(QString::fromStdString(File("out")));
        Start(p, args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(Has(p.readAllStandardError().toStdString(), c.result));
        const std::string file = ReadAll(File("out"));
        EXPECT_EQ(file.rfind(c.begins, 0), 0u) << file.substr(0, 80);
        EXPECT_FALSE(Has(file, c.result)) << file;

        const auto piped = RunCli(args);
        EXPECT_EQ(piped.exit, 0) << piped.err;
        EXPECT_EQ(piped.out.rfind(c.begins, 0), 0u) << piped.out.substr(0, 80);
        EXPECT_FALSE(Has(piped.out, c.result)) << piped.out;
        EXPECT_TRUE(Has(piped.err, c.result)) << piped.err;
    }
    QProcess json;
    json.setStandardOutputFile(QString::fromStdString(File("json")));
    Start(json, {"--tcp", s.Target(), "--json", "params", "get", "-o", "/dev/stdout"});
    ASSERT_TRUE(json.waitForFinished(30000));
    EXPECT_EQ(json.exitCode(), 0);
    const std::string file = ReadAll(File("json"));
    EXPECT_EQ(file.rfind("[PARAMETER]\r\nPower = 500\r\n", 0), 0u) << file.substr(0, 80);
    EXPECT_TRUE(Has(file, "\r\n\r\n{\"target\": \"" + s.Target() + "\", \"ok\": true, ")) << file;
}

// A FIFO nobody opens, as input or as output, holds the program only until Ctrl-C or SIGTERM,
// which end it as interrupted.
TEST_F(Unattended, ASignalEndsTheWaitForAFifo) {
    CliSim s;
    ASSERT_EQ(::mkfifo(File("in.ini").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(File("out.csv").c_str(), 0600), 0);
    {
        QProcess p;
        Start(p, {"--tcp", s.Target(), "params", "set", File("in.ini")});
        p.waitForFinished(300);
        EXPECT_LT(StopWith(p, SIGINT), 3.0);
        EXPECT_EQ(p.exitCode(), 130);
        EXPECT_TRUE(Has(p.readAllStandardError().toStdString(), "interrupted"));
    }
    {
        QProcess p;
        Start(p, {"--tcp", s.Target(), "measure", "-o", File("out.csv")});
        p.waitForFinished(300);
        EXPECT_LT(StopWith(p, SIGTERM), 3.0);
        EXPECT_EQ(p.exitCode(), 143);
    }
    EXPECT_EQ(s.sim.Connections(), 0);  // neither reached the sensor
}

// A connect that would wait for its time-out ends at once on Ctrl-C; one that times out says
// the time it was given, for a terminal.
TEST_F(Unattended, ConnectEndsOnASignalAndNamesItsTimeout) {
    DeadPort dead;
    QProcess p;
    Start(p, {"--tcp", dead.Target(), "--timeout", "60", "identify"});
    p.waitForFinished(500);
    EXPECT_LT(StopWith(p, SIGINT), 3.0);
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_TRUE(Has(p.readAllStandardError().toStdString(), "interrupted while connecting"));

    const auto timedOut = RunCli({"--tcp", dead.Target(), "--timeout", "1", "identify"});
    EXPECT_EQ(timedOut.exit, 3);
    EXPECT_TRUE(Has(timedOut.err, "did not answer within 1 s")) << timedOut.err;
    EXPECT_FALSE(Has(timedOut.err, "CONNECT")) << timedOut.err;
    const auto refused = RunCli({"--tcp", "127.0.0.1:" + std::to_string(SilentPort()), "identify"});
    EXPECT_TRUE(Has(refused.err, "refused the connection")) << refused.err;
    EXPECT_FALSE(Has(refused.err, "CONNECT")) << refused.err;
}

// An interrupted run is no pass: not for a count not reached, not for a check.
TEST_F(Unattended, AnInterruptedMeasureIsNoPass) {
    CliSim s;
    const std::string rows = File("rows.csv");
    auto enough = [&] { return Lines(ReadAll(rows)).size() > 20; };
    {
        QProcess p;
        Start(p, {"--tcp", s.Target(), "measure", "--count", "100000000", "-o", rows}, enough);
        StopWith(p, SIGINT);
        EXPECT_EQ(p.exitCode(), 130);
        const std::string err = p.readAllStandardError().toStdString();
        const auto kept = Lines(ReadAll(rows)).size() - 1;
        EXPECT_TRUE(
            Has(err, "kvor-cli: interrupted after " + std::to_string(kept) + " rows of 100000000"))
            << err;
    }
    {
        QProcess p;
        const std::string checked = File("checked.csv");
        Start(p, {"--tcp", s.Target(), "measure", "--check", "0:1000", "-o", checked},
              [&] { return Lines(ReadAll(checked)).size() > 20; });
        StopWith(p, SIGTERM);
        EXPECT_EQ(p.exitCode(), 143);
        const std::string out = p.readAllStandardOutput().toStdString();
        EXPECT_FALSE(Has(out, "within")) << out;
        EXPECT_TRUE(Has(out, "interrupted")) << out;
    }
    // And a check of no rows at all fails.
    const auto none = RunCli(
        {"--tcp", s.Target(), "measure", "--duration", "1e-9", "--check", "0:1000", "-o", rows});
    EXPECT_EQ(none.exit, 7) << none.err;
    EXPECT_TRUE(Has(none.err, "check: no rows, no mean to check")) << none.err;
}

// A recorder file holds at most 32000 rows: a duration it cannot hold ends as a failure, and
// a file that ended early says how many rows it has.
TEST_F(Unattended, ARecorderFileSaysItsRealRowCount) {
    sim::Options o;
    o.dropAfter = 40;
    CliSim dropping(o);
    const auto cut = RunCli({"--tcp", dropping.Target(), "measure", "--count", "100", "--format",
                             "dat", "-o", File("cut.dat")});
    EXPECT_EQ(cut.exit, 3) << cut.err;
    const std::string file = ReadAll(File("cut.dat"));
    EXPECT_TRUE(Has(file, "\r\nNumber of Samples:\t40\r\n")) << file.substr(0, 200);
    EXPECT_EQ(Lines(file.substr(file.find("M-VAL[um]\r\n") + 11)).size(), 40u);

    CliSim s;
    const auto full = RunCli({"--tcp", s.Target(), "measure", "--duration", "3600", "--format",
                              "dat", "-o", File("full.dat")},
                             300000);
    EXPECT_EQ(full.exit, 5) << full.err;
    EXPECT_TRUE(Has(full.err, "holds at most 32000 rows: it was full before the 3600.0000 s"))
        << full.err;
    EXPECT_TRUE(Has(ReadAll(File("full.dat")), "\r\nNumber of Samples:\t32000\r\n"));
    // Its header is written when the run ends: a pipe cannot take it.
    const auto piped = RunCli({"--tcp", s.Target(), "measure", "--count", "5", "--format", "dat"});
    EXPECT_EQ(piped.exit, 2);
    EXPECT_TRUE(Has(piped.err, "--format dat needs -o FILE")) << piped.err;
}

TEST_F(Unattended, TargetsAreCheckedBeforeAnythingRuns) {
    CliSim s;
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--tcp", s.Target(), "--tcp", s.Target(), "identify"}, "is named twice"},
        {{"--tcp", "[::1]:" + std::to_string(s.port), "identify"}, "IPv6 addresses are not served"},
        {{"--tcp", "::1", "identify"}, "IPv6 addresses are not served"},
        {{"--tcp", "localhost:65536", "identify"}, "not a port number from 1 to 65535"},
    };
    for (const auto& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.exit, 2) << c.args[1];
        EXPECT_TRUE(Has(r.err, c.error)) << r.err;
    }
    EXPECT_EQ(s.sim.Connections(), 0);
}

// Several sensors run at most --jobs at once; the rest wait their turn.
TEST_F(Unattended, SeveralSensorsRunAtMostJobsAtOnce) {
    DeadPort a, b, c, d;
    std::vector<std::string> args;
    for (const DeadPort* p : {&a, &b, &c, &d}) args.insert(args.end(), {"--tcp", p->Target()});
    args.insert(args.end(), {"--timeout", "1", "--jobs", "2", "identify"});
    QElapsedTimer t;
    t.start();
    const auto r = RunCli(args);
    const double seconds = t.elapsed() / 1000.0;
    EXPECT_EQ(r.exit, 3);
    EXPECT_TRUE(Has(r.out, "4 sensors: 0 ok, 4 failed")) << r.out;
    EXPECT_GE(seconds, 1.9);  // two turns of two
}

// Ctrl-C or SIGTERM to the parent of several sensors reaches every one of them; each reports
// and the parent ends as interrupted.
TEST_F(Unattended, TheParentPassesASignalOn) {
    CliSim a, b;
    QProcess p;
    Start(
        p, {"--tcp", a.Target(), "--tcp", b.Target(), "measure", "-o", File("m-{target}.csv")},
        [&] {
            return Lines(ReadAll(File(("m-127.0.0.1_" + std::to_string(a.port) + ".csv").c_str())))
                           .size() > 20 &&
                   Lines(ReadAll(File(("m-127.0.0.1_" + std::to_string(b.port) + ".csv").c_str())))
                           .size() > 20;
        });
    EXPECT_LT(StopWith(p, SIGTERM), 5.0);
    EXPECT_EQ(p.exitCode(), 143);
    // Each sensor's line; its own output follows it, indented.
    std::vector<std::string> lines;
    for (const std::string& line : Lines(p.readAllStandardOutput().toStdString()))
        if (line.rfind("  ", 0) != 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Has(lines[i], "FAILED(143)")) << lines[i];
        EXPECT_TRUE(Has(lines[i], "interrupted after ")) << lines[i];
    }
    EXPECT_EQ(lines[2], "2 sensors: 0 ok, 2 failed");
}

// With --json every sensor gives one object on one line with the same fields, whether one
// runs or several, failures included; --json may stand after the command.
TEST_F(Unattended, JsonIsOneObjectASensor) {
    CliSim a, b;
    sim::Options silentOptions;
    silentOptions.fault.kind = sim::FaultKind::NoAnswer;
    CliSim silent(silentOptions);
    const auto one = RunCli({"--tcp", a.Target(), "params", "get", "--json"});
    ASSERT_EQ(one.exit, 0) << one.err;
    ASSERT_EQ(Lines(one.out).size(), 1u) << one.out;
    EXPECT_EQ(
        one.out.rfind("{\"target\": \"" + a.Target() +
                          "\", \"ok\": true, \"exit\": 0, \"result\": \"parameter set read "
                          "from RAM\", \"memory\": \"RAM\", \"parameters\": {\"Power\": 500, ",
                      0),
        0u)
        << one.out;

    const auto many = RunCli({"--tcp", a.Target(), "--tcp", silent.Target(), "--tcp", b.Target(),
                              "--timeout", "1", "params", "get", "--json"});
    EXPECT_EQ(many.exit, 3) << many.err;
    const auto objects = Lines(many.out);
    ASSERT_EQ(objects.size(), 3u) << many.out;
    EXPECT_EQ(objects[0], Lines(one.out)[0]);  // the same object as the one sensor's
    EXPECT_EQ(objects[1].rfind("{\"target\": \"" + silent.Target() +
                                   "\", \"ok\": false, \"exit\": 3, \"error\": \"echo check: no "
                                   "answer in time",
                               0),
              0u)
        << objects[1];
    EXPECT_TRUE(Has(objects[2], "\"parameters\": {\"Power\": 500, ")) << objects[2];
    EXPECT_TRUE(Has(many.err, "3 sensors: 2 ok, 1 failed")) << many.err;

    // Rows on standard output are the items of the object; every row is kept.
    const auto rows =
        RunCli({"--tcp", a.Target(), "--tcp", b.Target(), "--json", "measure", "--count", "3"});
    ASSERT_EQ(rows.exit, 0) << rows.err;
    for (const std::string& line : Lines(rows.out)) {
        EXPECT_EQ(std::count(line.begin(), line.end(), '{'), 4) << line;  // the object, 3 rows
        EXPECT_TRUE(Has(line, "\"rows\": [{\"time_ms\": ")) << line;
        EXPECT_TRUE(Has(line, "\"ok\": true, \"exit\": 0, \"result\": \"3 rows, mean ")) << line;
    }
    // Without --json each sensor's whole output follows its result line.
    const auto text = RunCli({"--tcp", a.Target(), "--tcp", b.Target(), "params", "get"});
    ASSERT_EQ(text.exit, 0) << text.err;
    EXPECT_EQ(Lines(text.out).size(), 2u * (1 + params::kParameterCount) + 1) << text.out;
    EXPECT_TRUE(Has(text.out, "parameter set read from RAM\n  Power = 500\n")) << text.out;
}

// A run whose rows stream into its JSON object ends that line before its error line, so that
// with standard error on standard output (2>&1) each line is whole.
TEST_F(Unattended, AFailedJsonRunEndsItsLineBeforeTheError) {
    sim::Options dropping;
    dropping.dropAfter = 3;
    const struct {
        sim::Options sim;
        std::vector<std::string> args;
        int exit;
        const char* error;
    } cases[] = {
        {{}, {"--count", "3", "--check", "0:1"}, 7, "kvor-cli: check: the mean "},
        {dropping, {"--count", "10"}, 3, "kvor-cli: measurement after 3 rows: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        CliSim s(c.sim);
        std::vector<std::string> args{"--tcp", s.Target(), "--json", "measure"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        Start(p, args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), c.exit);
        const auto lines = Lines(p.readAll().toStdString());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("{\"target\": ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[0].back(), '}') << lines[0];
        EXPECT_TRUE(Has(lines[0], "\"exit\": " + std::to_string(c.exit) + ", \"error\": "))
            << lines[0];
        EXPECT_EQ(lines[1].rfind(c.error, 0), 0u) << lines[1];
    }
}

// Two failing sensors: the exit code is the first one's.
TEST_F(Unattended, TheFirstFailureGivesTheExitCode) {
    sim::Options foreign;
    foreign.identity.firmwareText = "K-VOR-QN.V200.R01 01-Jan-2014";
    CliSim other(foreign);
    const std::string silent = "127.0.0.1:" + std::to_string(SilentPort());
    EXPECT_EQ(RunCli({"--tcp", other.Target(), "--tcp", silent, "identify"}).exit, 4);
    EXPECT_EQ(RunCli({"--tcp", silent, "--tcp", other.Target(), "identify"}).exit, 3);
}

// A parameter file is checked whole before it is sent: a key that names no parameter is
// refused with the nearest one; values the window would correct are corrected and named, or
// refused with --strict; values the window sends as they are (an average no drop-down item
// carries, a begin behind the end) go as they are.
TEST_F(Unattended, ParamsSetChecksKeysAndCorrectsValues) {
    CliSim s;
    WriteText(File("typo.ini"), "[PARAMETER]\nExposur-Time = 3000\n");
    const auto typo = RunCli({"--tcp", s.Target(), "params", "set", File("typo.ini")});
    EXPECT_EQ(typo.exit, 5);
    EXPECT_TRUE(Has(typo.err, "unknown key 'Exposur-Time' (did you mean 'Exposure-Time'?)"))
        << typo.err;
    EXPECT_EQ(s.sim.Connections(), 0);

    WriteText(File("odd.ini"),
              "[PARAMETER]\nAverage = 7\nEval-Begin = 3000\nEval-End = 2000\n"
              "Video-Threshold = 951\nPower = 1001\n");
    const auto strict = RunCli({"--tcp", s.Target(), "params", "set", File("odd.ini"), "--strict"});
    EXPECT_EQ(strict.exit, 5);
    EXPECT_TRUE(Has(strict.err, "2 values need a correction (--strict); nothing was sent"))
        << strict.err;
    EXPECT_EQ(s.sim.Ram()[params::kAverage], 1);

    const auto corrected = RunCli({"--tcp", s.Target(), "params", "set", File("odd.ini")});
    EXPECT_EQ(corrected.exit, 0) << corrected.err;
    EXPECT_EQ(corrected.err,
              "kvor-cli: corrected Power: 1001 -> 500\n"
              "kvor-cli: corrected Video-Threshold: 951 -> 950\n");
    const params::ParameterSet ram = s.sim.Ram();
    EXPECT_EQ(ram[params::kPower], 500);
    EXPECT_EQ(ram[params::kVideoThreshold], 950);
    EXPECT_EQ(ram[params::kAverage], 7);
    EXPECT_EQ(ram[params::kEvalBegin], 3000);
    EXPECT_EQ(ram[params::kEvalEnd], 2000);
}

// Fields the file does not name reach the sensor exactly as read, also values the window
// would correct; so a file of one key, or the file params get wrote, sends without a word.
TEST_F(Unattended, ParamsSetSendsWhatTheFileLeavesOutAsRead) {
    CliSim s;
    params::ParameterSet odd;
    odd[params::kAverage] = 3;
    odd[params::kEvalBegin] = 3000;
    odd[params::kEvalEnd] = 2000;
    odd[params::kVideoThreshold] = 951;
    s.sim.SetRam(odd);
    WriteText(File("only.ini"), "[PARAMETER]\r\nTeach-Value = 1500\r\n");
    const auto only =
        RunCli({"--tcp", s.Target(), "params", "set", File("only.ini"), "--strict", "--verify"});
    EXPECT_EQ(only.exit, 0) << only.err;
    EXPECT_EQ(only.err, "");
    params::ParameterSet expected = odd;
    expected[params::kTeachValue] = 1500;
    EXPECT_EQ(s.sim.Ram().v, expected.v);

    // params get writes the set as the window shows it (the threshold 950); sent back, the
    // sensor holds what the window's GET then SEND leaves it.
    ASSERT_EQ(RunCli({"--tcp", s.Target(), "params", "get", "-o", File("g.ini")}).exit, 0);
    const auto back = RunCli({"--tcp", s.Target(), "params", "set", File("g.ini"), "--strict"});
    EXPECT_EQ(back.exit, 0) << back.err;
    EXPECT_EQ(back.err, "");
    expected[params::kVideoThreshold] = 950;
    EXPECT_EQ(s.sim.Ram().v, expected.v);
}

// hwinfo writes the set as the window shows it: every field in its range.
TEST_F(Unattended, HwinfoWritesTheCorrectedSet) {
    sim::Options o;
    o.alterParam = sim::ParamAlteration{params::kEvalEnd, 9000};
    CliSim s(o);
    ASSERT_EQ(RunCli({"--tcp", s.Target(), "teach", "5"}).exit, 0);
    ASSERT_EQ(s.sim.Ram()[params::kEvalEnd], 9000);
    const auto r = RunCli({"--tcp", s.Target(), "hwinfo", "-o", File("hw.ini")});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(Has(ReadAll(File("hw.ini")), "Eval-End = 4096\r\n"));
}

// Messages for a terminal: what a stranger on the port said, a sensor that closed the
// connection, the reason of a failed poll rather than an old status.
TEST_F(Unattended, MessagesSayWhatHappened) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 4);
    socklen_t n = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    const std::string stranger = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    std::thread server([&] {
        int fd = ::accept(listener, nullptr, nullptr);
        char request[64];
        static_cast<void>(::read(fd, request, sizeof request));
        const std::string answer = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
        static_cast<void>(::write(fd, answer.data(), answer.size()));
        ::close(fd);
        // The next one is taken and closed at once.
        fd = ::accept(listener, nullptr, nullptr);
        ::close(fd);
    });
    const auto http = RunCli({"--tcp", stranger, "identify"});
    EXPECT_EQ(http.exit, 4);
    EXPECT_EQ(http.err, "kvor-cli: not a K-VOR sensor (answer: HTTP/1.1 400 Bad Request)\n");
    const auto closing = RunCli({"--tcp", stranger, "identify"});
    server.join();
    ::close(listener);
    EXPECT_EQ(closing.exit, 3);
    EXPECT_EQ(closing.err, "kvor-cli: echo check: the connection was closed by the sensor\n");

    sim::Options o;
    o.dropAfter = 40;
    CliSim dropping(o);
    const auto dropped =
        RunCli({"--tcp", dropping.Target(), "measure", "--count", "100", "-o", File("d.csv")});
    EXPECT_EQ(dropped.exit, 3);
    EXPECT_TRUE(Has(dropped.err,
                    "kvor-cli: measurement after 40 rows: the connection was closed by the sensor"))
        << dropped.err;
    EXPECT_FALSE(Has(dropped.err, "XFLASH")) << dropped.err;
}

}  // namespace
}  // namespace kvor::test

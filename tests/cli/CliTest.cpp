// kvor-cli as a process against the simulated sensor: identification, parameters, teach,
// reset, baud rate, several sensors, and the errors with their exit codes.
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "CliRun.h"
#include "params/Transfer.h"
#include "support/LiveLink.h"

namespace kvor::test {
namespace {

// Googletest builds a new fixture for each test, so each one has its own empty directory, which
// QTemporaryDir removes at the end. Tests can reuse file names without seeing each other's files.
class Cli : public ::testing::Test {
  protected:
    std::string File(const char* name) const { return dir_.filePath(name).toStdString(); }
    QTemporaryDir dir_;
};

// A serial number above 32767 as its label gives it: the sensor's 16 bits unsigned.
TEST_F(Cli, IdentifiesTheSensorAsTextAndJson) {
    sim::Options o;
    // Read as a signed 16-bit number this would appear as 40000 - 65536 = -25536.
    o.identity.serial = 40000;
    CliSim s(o);
    const auto text = RunCli({"--tcp", s.Target(), "identify"});
    ASSERT_EQ(text.exit, 0) << text.err;
    // UM-SLOPE appears as the raw number, in units of 1/16384: 204800 / 16384 = 12.5.
    for (const char* line :
         {"family:           K-VOR-MX\n",
          "firmware text:    K-VOR-MX.V410.R01 16-Jun-2015 CCD4096\n", "firmware version: 410\n",
          "hardware type:    571116\n", "serial number:    40000\n", "pixels:           4096\n",
          "UM-SLOPE 204800"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << " in\n" << text.out;
    EXPECT_NE(text.out.find("description:      K-VOR-MX-50"), std::string::npos);

    const auto json = RunCli({"--tcp", s.Target(), "--json", "identify"});
    ASSERT_EQ(json.exit, 0) << json.err;
    // Nothing may precede the object, or a script could not parse the output as JSON.
    EXPECT_EQ(json.out.front(), '{');
    EXPECT_NE(json.out.find("\"result\": \"K-VOR-MX serial 40000, type 571116"), std::string::npos)
        << json.out;
    // The key that follows is part of the search text, so the serial number must be a plain
    // number, neither quoted nor cut short.
    EXPECT_NE(json.out.find("\"serial_number\": 40000, \"pixels\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"calibration\": {\"hw_type\": 571116"), std::string::npos);
}

// The file the window saves after GET, and the one `params get -o` writes, are the same bytes:
// a value no control of the window can hold is kept, one out of range is brought into it.
TEST_F(Cli, ParamsGetWritesTheWindowsParameterFile) {
    CliSim s;
    // Eval-End 9000 lies beyond the 4096 pixels and is expected back as 4096; Upper-Tolerance 0 is
    // expected back as 1. Exposure-Time 64999 and RS-232-Mode 4 must come through unchanged.
    WriteText(File("odd.ini"),
              "[PARAMETER]\nExposure-Time = 64999\nEval-End = 9000\n"
              "RS-232-Mode = 4\nUpper-Tolerance = 0\n");
    ASSERT_EQ(RunCli({"--tcp", s.Target(), "params", "set", File("odd.ini")}).exit, 0);

    const auto got = RunCli({"--tcp", s.Target(), "params", "get", "-o", File("cli.ini")});
    ASSERT_EQ(got.exit, 0) << got.err;

    // The window's code runs inside the test and opens its own connection to the same simulator,
    // so both sides read the same parameter set.
    LiveLink window;
    ASSERT_EQ(window.OpenTcp(s.port), 1);
    // The order matters: the set is first read from RAM, and only then is the target switched to
    // File, which makes Send write chosenFile.
    params::GetParameterSet(window.ctx, measure::MemoryTarget::Ram);
    window.sys.run.memoryTarget = measure::MemoryTarget::File;
    window.ui.chosenFile = File("window.ini");
    params::CC_BTNSend(window.ctx, link::Event::Commit);

    const std::string cli = ReadAll(File("cli.ini"));
    // The file has CRLF line ends, while the same lines on standard output, checked further down,
    // end in a plain LF.
    EXPECT_NE(cli.find("Exposure-Time = 64999\r\n"), std::string::npos) << cli;
    EXPECT_NE(cli.find("Eval-End = 4096\r\n"), std::string::npos) << cli;
    EXPECT_EQ(cli, ReadAll(File("window.ini")));

    const auto lines = RunCli({"--tcp", s.Target(), "params", "get", "--from", "ram"});
    EXPECT_NE(lines.out.find("Upper-Tolerance = 1\n"), std::string::npos) << lines.out;
    const auto json = RunCli({"--tcp", s.Target(), "--json", "params", "get"});
    EXPECT_NE(json.out.find("\"RS-232-Mode\": 4"), std::string::npos) << json.out;
}

TEST_F(Cli, ParamsSetVerifiesWhatTheSensorKept) {
    WriteText(File("set.ini"), "[PARAMETER]\nPower = 321\nAverage = 4\n");
    {
        CliSim s;
        const auto r = RunCli(
            {"--tcp", s.Target(), "params", "set", File("set.ini"), "--to", "eeprom", "--verify"});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, "parameter set sent to EEPROM and verified\n");
        // Keys the file leaves out keep the sensor's values.
        const auto back = RunCli({"--tcp", s.Target(), "params", "get", "--from", "eeprom"});
        // Power-Mode is not in the file. Finding it directly behind the new Power shows that the
        // set was merged with the sensor's values before it was sent.
        EXPECT_NE(back.out.find("Power = 321\nPower-Mode = 1\n"), std::string::npos) << back.out;
    }
    sim::Options altering;
    // The simulator changes this parameter when it stores a set, so the 4 from the file is read
    // back as 5 and --verify has a difference to report.
    altering.alterParam = sim::ParamAlteration{11, std::nullopt};  // Average: written + 1
    CliSim s(altering);
    const auto r = RunCli({"--tcp", s.Target(), "params", "set", File("set.ini"), "--verify"});
    // A failed verification has its own exit code. The differing field goes to standard output and
    // the summary to standard error, so a script can collect the fields alone.
    EXPECT_EQ(r.exit, 6);
    EXPECT_EQ(r.out, "Average: sent 4, the sensor has 5\n");
    EXPECT_NE(r.err.find("1 field differs after sending to RAM"), std::string::npos) << r.err;
    const auto json =
        RunCli({"--tcp", s.Target(), "--json", "params", "set", File("set.ini"), "--verify"});
    EXPECT_EQ(json.exit, 6);
    EXPECT_NE(json.out.find("{\"field\": \"Average\", \"sent\": 4, \"read\": 5}"),
              std::string::npos)
        << json.out;
    // Without --verify the send itself is a success.
    EXPECT_EQ(RunCli({"--tcp", s.Target(), "params", "set", File("set.ini")}).exit, 0);
}

TEST_F(Cli, TeachResetAndBaud) {
    CliSim s;
    const auto taught = RunCli({"--tcp", s.Target(), "teach"});
    ASSERT_EQ(taught.exit, 0) << taught.err;
    // Only the start of the line is checked, since the value taught depends on what the simulated
    // sensor measures.
    EXPECT_EQ(taught.out.rfind("teach value ", 0), 0u) << taught.out;

    ASSERT_EQ(RunCli({"--tcp", s.Target(), "teach", "777"}).exit, 0);
    // A second process reads the value back, so it must have reached the sensor and not just the
    // output of the first run.
    EXPECT_NE(RunCli({"--tcp", s.Target(), "params", "get"}).out.find("Teach-Value = 777\n"),
              std::string::npos);

    const auto reset = RunCli({"--tcp", s.Target(), "reset"});
    EXPECT_EQ(reset.exit, 0) << reset.err;
    const auto baud = RunCli({"--tcp", s.Target(), "baud", "57600"});
    EXPECT_EQ(baud.exit, 0) << baud.err;
    EXPECT_EQ(baud.out, "baud rate 57600\n");
}

// Over a serial line: the same commands, at the baud rate given.
TEST_F(Cli, WorksOverASerialLine) {
    sim::Options o;
    o.startBaudIndex = 2;  // 38400
    // CliSim serves TCP only, so the simulator is set up directly here, with a pseudo-terminal
    // that is reachable under the path in link.
    sim::Simulator simulator(o);
    const std::string link = File("ttyKVOR");
    simulator.ServePty(link);
    simulator.Start();
    const auto id = RunCli({"--serial", link, "--baud", "38400", "identify"});
    ASSERT_EQ(id.exit, 0) << id.err;
    EXPECT_NE(id.out.find("serial number:    1234"), std::string::npos);
    const auto params = RunCli({"--serial", link, "--baud", "38400", "params", "get"});
    EXPECT_NE(params.out.find("Power = 500\n"), std::string::npos) << params.err;
    // The port follows the sensor to its new rate; the next run finds it there.
    ASSERT_EQ(RunCli({"--serial", link, "--baud", "38400", "baud", "115200"}).exit, 0);
    EXPECT_EQ(RunCli({"--serial", link, "--baud", "115200", "identify"}).exit, 0);
}

// Several sensors at once: a result line each with its output below it, and a summary; a
// silent one fails alone.
TEST_F(Cli, SeveralSensorsInParallelWithASilentOne) {
    // Two sensors answer and the third stays silent. One comes from the command line and two from
    // the targets file, so both sources are combined in one run.
    CliSim a, b;
    sim::Options silentOptions;
    silentOptions.fault.kind = sim::FaultKind::NoAnswer;
    CliSim silent(silentOptions);
    // The file mixes the forms a line may take: a comment, a bare address, an empty line and an
    // address after the keyword tcp.
    WriteText(File("targets.txt"), "# line 2\n" + a.Target() + "\n\ntcp " + silent.Target() + "\n");
    const auto r = RunCli({"--tcp", b.Target(), "--targets", File("targets.txt"), "identify"});
    // The exit code is that of the sensor that failed, even though the other two succeeded.
    EXPECT_EQ(r.exit, 3) << r.out << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::string> all;
    // Three result lines and the summary remain once the indented output is left out. They are
    // expected in the order the targets were given, the command line before the file, whichever
    // sensor finishes first.
    while (std::getline(lines, line))
        if (line.rfind("  ", 0) != 0) all.push_back(line);  // the sensors' own output indented
    ASSERT_EQ(all.size(), 4u) << r.out;
    EXPECT_EQ(all[0].rfind(b.Target(), 0), 0u);
    EXPECT_NE(all[0].find(" ok "), std::string::npos);
    EXPECT_NE(all[1].find("K-VOR-MX serial 1234"), std::string::npos);
    EXPECT_EQ(all[2].rfind(silent.Target(), 0), 0u);
    EXPECT_NE(all[2].find("FAILED(3)"), std::string::npos);
    EXPECT_NE(all[2].find("echo check: no answer in time (TIMEOUT!)"), std::string::npos) << all[2];
    EXPECT_EQ(all[3], "3 sensors: 2 ok, 1 failed");
    EXPECT_NE(r.out.find("\n  serial number:    1234\n"), std::string::npos) << r.out;

    const auto json = RunCli({"--tcp", a.Target(), "--tcp", b.Target(), "--json", "params", "get",
                              "-o", File("p-{target}.ini")});
    EXPECT_EQ(json.exit, 0) << json.err;
    // With --json the summary moves to standard error, which leaves standard output to the JSON.
    EXPECT_NE(json.err.find("2 sensors: 2 ok, 0 failed"), std::string::npos) << json.err;
    EXPECT_TRUE(QFile::exists(
        dir_.filePath(QString::fromStdString("p-127.0.0.1_" + std::to_string(a.port) + ".ini"))));
}

// Bad input: one clear line on stderr, its exit code, and nothing written to the sensor.
TEST_F(Cli, BadInputGivesOneLineAndItsExitCode) {
    sim::Options foreign;
    // This sensor answers properly but its firmware text names another family, so the refusal must
    // come from the identification and not from the connection.
    foreign.identity.firmwareText = "K-VOR-QN.V200.R01 01-Jan-2014";
    CliSim s, other(foreign);
    // 70000 does not fit the 16 bits of a parameter, whose largest value is 65535.
    WriteText(File("bad.ini"), "[PARAMETER]\nPower = 70000\n");
    // The file ends in the middle of a key. Its Power = 7 is valid by itself, so the last check of
    // this test would show it if the part before the cut were sent.
    WriteText(File("cut.ini"), "[PARAMETER]\nPower = 7\nTeach-Val");
    WriteText(File("power.ini"), "[PARAMETER]\nPower = 700\n");
    // A keyword without its address: no host or device of that name.
    WriteText(File("bare-tcp.txt"), "tcp " + s.Target() + "\ntcp\n");
    WriteText(File("bare-serial.txt"), "serial\n");
    // Nothing answers on this port, so connecting fails; the run also gets a timeout of 1 to keep
    // the wait short.
    const std::string silent = "127.0.0.1:" + std::to_string(SilentPort());
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string error;
    };
    // The codes follow the kind of error: 2 for the command line, 5 for files that cannot be read,
    // written or understood, 3 for a failed connection and 4 for a sensor that is not supported.
    const std::vector<Case> cases = {
        {{"--tcp", s.Target(), "frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"--tcp", s.Target(), "params", "get", "--from", "flash"}, 2, "'ram' or 'eeprom'"},
        {{"--tcp", s.Target(), "identify", "--bogus"}, 2, "unknown option '--bogus'"},
        {{"--tcp", "host:99999", "identify"}, 2, "not a port number"},
        {{"--baud", "1200", "--serial", "COM1", "identify"}, 2, "--baud"},
        {{"--tcp", s.Target(), "teach", "70000"}, 2, "not a value from 0 to 65535"},
        {{"--tcp", s.Target(), "params", "set", File("missing.ini")}, 5, "missing.ini"},
        {{"--tcp", s.Target(), "params", "set", File("bad.ini")}, 5, "bad.ini"},
        {{"--tcp", s.Target(), "params", "set", File("cut.ini")}, 5, "cut.ini"},
        {{"--tcp", s.Target(), "params", "get", "-o", File("no/such/dir/p.ini")},
         5,
         "cannot write the parameter file"},
        {{"--targets", File("missing.txt"), "identify"}, 5, "cannot read the targets file"},
        {{"--targets", File("bare-tcp.txt"), "params", "set", File("power.ini")},
         5,
         "line 2: expected 'tcp HOST[:PORT]' or 'serial DEVICE [BAUD]'"},
        {{"--targets", File("bare-serial.txt"), "identify"}, 5, "line 1: expected 'tcp HOST"},
        {{"--tcp", silent, "--timeout", "1", "identify"}, 3, "cannot connect to " + silent},
        {{"--tcp", other.Target(), "identify"},
         4,
         "not a K-VOR-MX sensor: 'K-VOR-QN.V200.R01 01-Jan-2014' - Please use K-VOR-QN-Scope"},
    };
    for (const Case& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.exit, c.exit) << c.args.back() << ": " << r.err;
        // Two line breaks at most, so a long usage text after the message would fail here.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n') <= 2, true) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
    // The bad files reached nothing: the sensor keeps its set.
    EXPECT_NE(RunCli({"--tcp", s.Target(), "params", "get"}).out.find("Power = 500\n"),
              std::string::npos);
}

// Output that cannot be written is a failure, not a success (a full disk behind >).
TEST_F(Cli, AFullStandardOutputIsAFileError) {
    CliSim s;
    // RunCli captures standard output through a pipe, which would accept the text. The process is
    // therefore started directly, with its output sent to /dev/full, where each write fails as on
    // a full disk.
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(QStringLiteral(KVOR_CLI_PROGRAM),
            {"--tcp", QString::fromStdString(s.Target()), "params", "get"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 5);
    EXPECT_TRUE(p.readAllStandardError().contains("cannot write standard output"));
}

// Without --tcp or --serial the sensor is the one the window's settings file beside the
// program names.
TEST_F(Cli, TakesTheSensorFromTheSettingsFile) {
    CliSim s;
    // The settings file is looked up beside the program, so a copy of the program runs from the
    // temporary directory, away from any settings next to the built one.
    const QString program = dir_.filePath("kvor-cli");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVOR_CLI_PROGRAM), program));
    // COMM TYPE = 1 selects TCP here. The port has to be written in at run time because the
    // simulator gets a free one on each start.
    WriteText(File("MX-Scope.ini"),
              "[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = 127.0.0.1\r\n"
              "PORT NUMBER = " +
                  std::to_string(s.port) + "\r\n");
    QProcess p;
    p.start(program, {"identify"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().contains("serial number:    1234"));
}

TEST_F(Cli, HelpListsCommandsAndExitCodes) {
    const auto help = RunCli({"--help"});
    EXPECT_EQ(help.exit, 0);
    for (const char* text : {"identify", "params get", "params set", "teach", "reset", "baud",
                             "Exit codes:", "6  verify"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    const auto set = RunCli({"params", "set", "--help"});
    EXPECT_EQ(set.exit, 0);
    EXPECT_NE(set.out.find("Usage: kvor-cli [options] params set FILE"), std::string::npos);
    // A name shared by several commands is enough to ask for help, and the answer then shows the
    // usage of each.
    const auto params = RunCli({"params", "--help"});  // both params commands
    EXPECT_EQ(params.exit, 0);
    for (const char* text : {"kvor-cli [options] params get", "kvor-cli [options] params set"})
        EXPECT_NE(params.out.find(text), std::string::npos) << text;
    // The name has to match as a whole: paramsx only begins like a known command and is an error,
    // even with --help. Calling the program without arguments gives the same code.
    EXPECT_EQ(RunCli({"paramsx", "--help"}).exit, 2);
    EXPECT_EQ(RunCli({}).exit, 2);
}

}  // namespace
}  // namespace kvor::test

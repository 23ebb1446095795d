// The kvor-sim command line, and the program itself started and stopped as a user would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "SimClient.h"
#include "sim/CommandLine.h"

namespace kvor::sim {
namespace {

// Gives most options in one call, so an option that took too many or too few arguments would upset
// those after it. Repeated --pty options add up, numbers may be decimal or hex, and --drip-ms 10
// is stored as 0.010 seconds.
TEST(CommandLineTest, ReadsEveryOption) {
    auto parsed = ParseCommandLine({"--tcp",  "0.0.0.0:0",       "--pty",      "/tmp/a",
                                    "--pty",  "/tmp/b",          "--pace",     "--baud-index",
                                    "1",      "--firmware-text", "K-VOR-QN x", "--firmware-version",
                                    "399",    "--board-code",    "630101",     "--type-code",
                                    "571120", "--serial",        "0xBEEF",     "--pixels",
                                    "2048",   "--full-scale",    "256",        "--fault",
                                    "late",   "--late-seconds",  "2.5",        "--fault-order",
                                    "8",      "--fault-count",   "3",          "--error-code",
                                    "0x33",   "--drip-ms",       "10",         "--verbose"});
    ASSERT_EQ(parsed.error, "");
    const CommandLine& c = parsed.command;
    EXPECT_TRUE(c.tcp);
    EXPECT_EQ(c.tcpHost, "0.0.0.0");
    EXPECT_EQ(c.tcpPort, 0);
    EXPECT_EQ(c.ptyPaths, (std::vector<std::string>{"/tmp/a", "/tmp/b"}));
    const Options& o = c.options;
    EXPECT_TRUE(o.pace);
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.startBaudIndex, 1);
    EXPECT_EQ(o.identity.firmwareText, "K-VOR-QN x");
    EXPECT_EQ(o.identity.firmwareVersion, 399);
    EXPECT_EQ(o.identity.boardCode, 630101);
    EXPECT_EQ(o.identity.typeCode, 571120);
    EXPECT_EQ(o.identity.serial, 0xBEEF);
    EXPECT_EQ(o.identity.pixels, 2048);
    EXPECT_EQ(o.identity.fullScale, 256);
    EXPECT_EQ(o.fault.kind, FaultKind::Late);
    EXPECT_DOUBLE_EQ(o.fault.lateSeconds, 2.5);
    EXPECT_EQ(o.fault.order, 8);
    EXPECT_EQ(o.fault.count, 3);
    EXPECT_EQ(o.fault.errorCode, 0x33);
    EXPECT_DOUBLE_EQ(o.fault.dripSeconds, 0.010);
    // These three were not on the command line and must keep their defaults.
    EXPECT_FALSE(o.continuous);
    EXPECT_EQ(o.dropAfter, kUnlimited);
    EXPECT_EQ(o.dropOrder, 8);

    // The word any stands for every order, while a number picks a single one.
    const Options line =
        ParseCommandLine({"--continuous", "--drop-after", "5", "--drop-order", "any"})
            .command.options;
    EXPECT_TRUE(line.continuous);
    EXPECT_EQ(line.dropAfter, 5);
    EXPECT_EQ(line.dropOrder, kEveryOrder);
    EXPECT_EQ(ParseCommandLine({"--drop-order", "9"}).command.options.dropOrder, 9);

    auto defaults = ParseCommandLine({}).command;
    EXPECT_TRUE(defaults.tcp);
    EXPECT_EQ(defaults.tcpHost, "127.0.0.1");
    EXPECT_EQ(defaults.tcpPort, 10001);
    EXPECT_FALSE(ParseCommandLine({"--no-tcp"}).command.tcp);
}

// Each entry fails for a reason of its own, such as an unknown name, a missing value, trailing
// letters, an address without a port or a number out of range: 70000 exceeds 16 bits and 256
// exceeds one byte.
TEST(CommandLineTest, RefusesWhatItDoesNotUnderstand) {
    const std::vector<std::vector<std::string>> bad = {
        {"--frobnicate"},         {"--serial"},          {"--serial", "70000"},
        {"--pixels", "12x"},      {"--fault", "boom"},   {"--tcp", "localhost"},
        {"--late-seconds", "-1"}, {"--baud-index", "5"}, {"--drop-after", "0"},
        {"--drop-order", "256"},
    };
    for (const auto& args : bad) EXPECT_NE(ParseCommandLine(args).error, "") << args[0];
}

// The argument is split at its first equals sign. No sign means no value, which is kept apart from
// a value of 0: 3 alone gives nullopt, 3=0 gives 0.
TEST(CommandLineTest, ReadsTheAlteredParameterWordAndValue) {
    EXPECT_FALSE(ParseCommandLine({}).command.options.alterParam);
    struct Good {
        const char* arg;
        std::size_t word;
        std::optional<std::uint16_t> value;
    };
    const Good good[] = {
        {"0", 0, std::nullopt}, {"22", 22, std::nullopt}, {"3=0", 3, 0},
        {"7=65535", 7, 65535},  {"0x10=0x1F", 16, 31},
    };
    for (const Good& g : good) {
        auto parsed = ParseCommandLine({"--alter-param", g.arg});
        ASSERT_EQ(parsed.error, "") << g.arg;
        ASSERT_TRUE(parsed.command.options.alterParam) << g.arg;
        EXPECT_EQ(parsed.command.options.alterParam->word, g.word) << g.arg;
        EXPECT_EQ(parsed.command.options.alterParam->value, g.value) << g.arg;
    }
    const std::string word = "--alter-param: word: expected a number from 0 to 22, got ";
    const std::string value = "--alter-param: value: expected a number from 0 to 65535, got ";
    // The message names the half that failed and quotes it as typed. From 5=1=2 the value is 1=2,
    // and the blank in front of the sign in 4 =1 is not trimmed, so the word fails.
    const std::pair<const char*, std::string> bad[] = {
        {"23", word + "'23'"},    {"-1", word + "'-1'"}, {"", word + "''"},
        {"=5", word + "''"},      {"x", word + "'x'"},   {"5=65536", value + "'65536'"},
        {"5=-1", value + "'-1'"}, {"5=", value + "''"},  {"5=1=2", value + "'1=2'"},
        {"4 =1", word + "'4 '"},
    };
    for (const auto& [arg, error] : bad)
        EXPECT_EQ(ParseCommandLine({"--alter-param", arg}).error, error) << arg;
    EXPECT_EQ(ParseCommandLine({"--alter-param"}).error, "--alter-param needs N[=VALUE]");
}

TEST(CommandLineTest, HelpNamesEveryOptionAndFault) {
    std::string help = HelpText();
    for (const char* option : {"--tcp",         "--no-tcp",        "--pty",
                               "--pace",        "--firmware-text", "--firmware-version",
                               "--board-code",  "--type-code",     "--serial",
                               "--pixels",      "--full-scale",    "--fault",
                               "--fault-order", "--fault-count",   "--late-seconds",
                               "--error-code",  "--continuous",    "--drop-after",
                               "--drop-order",  "--alter-param",   "SIGUSR1",
                               "--help",        "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // Goes through the table itself, so a fault added there without a help text fails here.
    for (const auto& f : kFaultNames) EXPECT_NE(help.find(f.name), std::string::npos) << f.name;
    // The manual page is made from this text: 80 columns, every entry's text in its column.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    // This entry is too wide for its column, so its text must begin on the next line, indented
    // like the others.
    EXPECT_NE(help.find("  --alter-param N[=VALUE]\n                        after every"),
              std::string::npos)
        << help;
    EXPECT_TRUE(ParseCommandLine({"--version"}).command.version);
}

// Starts kvor-sim with its standard output on a pipe; returns the pid.
pid_t StartProgram(FILE*& out, const std::string& ptyLink = {}) {
    int fds[2];
    if (pipe(fds) < 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        if (ptyLink.empty())
            execl(KVOR_SIM_PROGRAM, "kvor-sim", "--tcp", "127.0.0.1:0",
                  static_cast<char*>(nullptr));
        else
            execl(KVOR_SIM_PROGRAM, "kvor-sim", "--no-tcp", "--pty", ptyLink.c_str(),
                  static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit leaves without running the exit handlers or flushing
        // the stdio buffers copied from the test process.
        _exit(127);
    }
    // The parent must give up its copy of the write end, or reading until the end of the output
    // would never finish after the program has gone.
    close(fds[1]);
    out = fdopen(fds[0], "r");
    return pid;
}

TEST(ProgramTest, ServesUntilInterrupted) {
    FILE* out = nullptr;
    pid_t pid = StartProgram(out);
    ASSERT_GT(pid, 0);
    char line[256] = {};
    // Waits until the program reports that it is listening, so the client cannot connect too
    // early. The same line tells the port, which the system chose because port 0 was asked for.
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    std::cmatch m;
    ASSERT_TRUE(
        std::regex_search(line, m, std::regex("^kvor-sim: listening on 127\\.0\\.0\\.1:(\\d+)")))
        << line;
    {
        // The inner block closes the connection before the program is interrupted.
        auto client = test::SimClient::Tcp(std::stoi(m[1]));
        EXPECT_EQ(client.Exchange({5, 0, {}}).parameter, 1234);
    }
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The program must catch the signal and return 0; being killed by it would fail WIFEXITED.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Output written before the exit is still in the pipe. The loop reads to its end, so any
    // further line would fail the comparison.
    std::string rest;
    while (std::fgets(line, sizeof line, out)) rest += line;
    EXPECT_EQ(rest, "kvor-sim: stopped\n");
    fclose(out);
}

TEST(ProgramTest, RefusesABadOptionWithExitCode2) {
    // The quotes keep a program path with blanks in one piece for the shell, and 2>&1 brings the
    // error output into the pipe, as popen reads standard output alone.
    const std::string command =
        std::string("'") + KVOR_SIM_PROGRAM + "' --no-tcp --alter-param 23=5 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char line[256] = {};
    while (std::fgets(line, sizeof line, out)) text += line;
    // pclose returns a wait status, which has to be taken apart like that of waitpid.
    const int status = pclose(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(text,
              "kvor-sim: --alter-param: word: expected a number from 0 to 22, got '23'\n"
              "Try kvor-sim --help.\n");
}

TEST(ProgramTest, Sigusr1HangsUpTheSerialLinesAndServesOn) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array. The new
    // directory keeps the link apart from those of other runs.
    char pattern[] = "/tmp/kvor-sim-usr1-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string link = std::string(pattern) + "/COM3";
    FILE* out = nullptr;
    pid_t pid = StartProgram(out, link);
    ASSERT_GT(pid, 0);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);  // the line is served
    {
        auto port = test::SimClient::Device(link);
        EXPECT_EQ(port.Exchange({5, 0, {}}).parameter, 1234);
        kill(pid, SIGUSR1);
        // Waiting for this line makes sure the signal has been handled before the port is
        // examined.
        ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
        EXPECT_STREQ(line, "kvor-sim: serial lines hung up\n");
        // The open port must notice the hang-up, and the same path must then lead to a working
        // line again.
        EXPECT_TRUE(port.WaitClosed());
        auto again = test::SimClient::Device(link);
        EXPECT_EQ(again.Exchange({5, 0, {}}).parameter, 1234);
    }
    // SIGTERM has to end the program as cleanly as SIGINT does in the TCP test.
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    fclose(out);
    // rmdir removes an empty directory only, so the link has to be gone by now for it to take
    // effect.
    rmdir(pattern);
}

}  // namespace
}  // namespace kvor::sim

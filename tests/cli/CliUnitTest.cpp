// The command line of kvor-cli: options, targets and the targets file.
#include <gtest/gtest.h>

#include "cli/Cli.h"

namespace kvor::cli {
namespace {

// Runs the parsers and name helpers of kvor-cli in-process, with no sensor and no child process.
// Argument lists go through ParseOptions and file text through ParseTargetsFile; each gives a
// result that tests false on refusal, with the reason left in the caller's error string. The
// duplicate and path tests first parse single targets, then pass them to DuplicateTargets and
// ExpandTargetPath, which rely on the name and the file-safe name.
TEST(CliOptions, TakeTargetsAndGlobalOptionsBeforeTheCommand) {
    std::string error;
    // --baud stands behind --serial here, so the rate must also reach a target named before it.
    const auto o = ParseOptions({"--tcp", "10.0.0.7", "--serial", "/dev/ttyUSB0", "--baud", "57600",
                                 "--timeout", "2.5", "--json", "params", "get", "--json"},
                                error);
    ASSERT_TRUE(o) << error;
    ASSERT_EQ(o->targets.size(), 2u);
    // A target without a port gets 10001.
    EXPECT_EQ(o->targets[0].Name(), "10.0.0.7:10001");
    EXPECT_EQ(o->targets[1].Name(), "/dev/ttyUSB0");
    EXPECT_EQ(o->targets[1].baud, 57600);  // --baud holds for every serial target
    EXPECT_DOUBLE_EQ(o->timeout, 2.5);
    EXPECT_TRUE(o->json);
    // Everything from the command on belongs to the command.
    EXPECT_EQ(o->command, (std::vector<std::string>{"params", "get", "--json"}));
}

TEST(CliOptions, RefuseWhatIsNoTargetOrValue) {
    // Each expected text is only a part of the message, so some cases give just its start. The
    // numbers sit right outside their ranges: ports 0 and 65536, jobs 0 and 257. The last case
    // passes its length, 5, because a plain literal would end at the NUL and leave just "--".
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--tcp"}, "--tcp needs a value"},
        {{"--tcp", "host:0"}, "not a port number from 1 to 65535: '0'"},
        {{"--tcp", "host:x"}, "not a port number"},
        {{"--tcp", "host:65536"}, "not a port number from 1 to 65535: '65536'"},
        {{"--tcp", ":10001"}, "not an IPv4 address or host name"},
        {{"--tcp", "a b"}, "not an IPv4 address or host name"},
        {{"--tcp", "300.1.1.1"}, "not an IPv4 address or host name"},
        // IPv6, which the connect sequence does not take: its own text, not a bad port.
        {{"--tcp", "::1"}, "IPv6 addresses are not served"},
        {{"--tcp", "[::1]:10001"}, "IPv6 addresses are not served"},
        {{"--tcp", "fe80::1%eth0"}, "IPv6 addresses are not served"},
        {{"--jobs", "0"}, "--jobs: not a number of sensors at once from 1 to 256"},
        {{"-j", "257"}, "-j: not a number"},
        {{"--serial", "COM0"}, "not a COM port from COM1 to COM255"},
        {{"--baud", "4800"}, "--baud: not one of"},
        {{"--timeout", "0"}, "--timeout: not a number of seconds above 0"},
        {{"--timeout", "2s"}, "--timeout"},
        {{"--frob"}, "unknown option '--frob'"},
        {{std::string("--\0x\x1b", 5)}, "unknown option '--\\x00x\\x1B'"},
    };
    for (const auto& [args, expected] : cases) {
        std::string error;
        EXPECT_FALSE(ParseOptions(args, error)) << args.front();
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

TEST(CliTargets, FileHoldsOneTargetALine) {
    std::string error;
    const auto t = ParseTargetsFile(
        "# line 4\n\ntcp 10.0.0.1\n  10.0.0.2:4000 \r\nserial /dev/ttyUSB1 38400\nCOM4\n", 9600,
        error);
    ASSERT_TRUE(t) << error;
    ASSERT_EQ(t->size(), 4u);
    EXPECT_EQ((*t)[0].Name(), "10.0.0.1:10001");
    EXPECT_EQ((*t)[1].Name(), "10.0.0.2:4000");
    EXPECT_EQ((*t)[2].baud, 38400);
    EXPECT_TRUE((*t)[3].serial);
    EXPECT_EQ((*t)[3].comPort, 4);
    EXPECT_EQ((*t)[3].baud, 9600);

    EXPECT_FALSE(ParseTargetsFile("tcp 10.0.0.1\nserial /dev/x 1234\n", 9600, error));
    EXPECT_EQ(error, "line 2: not a baud rate of the sensor: '1234'");
    EXPECT_FALSE(ParseTargetsFile("tcp a b c\n", 9600, error));
    EXPECT_NE(error.find("line 1: expected"), std::string::npos);
    // No single line is at fault here, so the message carries no line number.
    EXPECT_FALSE(ParseTargetsFile("# nothing\n", 9600, error));
    EXPECT_EQ(error, "it names no sensor");
}

TEST(CliOptions, JobsHaveADefaultAndALimit) {
    std::string error;
    EXPECT_EQ(ParseOptions({"identify"}, error)->jobs, kDefaultJobs);
    EXPECT_EQ(ParseOptions({"--jobs", "3", "identify"}, error)->jobs, 3);
}

// A sensor named twice, or two whose {target} files would be one, cannot run together.
TEST(CliTargets, DuplicatesAreFound) {
    std::string error;
    // Both helpers dereference the result unchecked, so pass them only text that parses.
    auto tcp = [&](const char* t) { return *ParseTcpTarget(t, error); };
    auto serial = [&](const char* t) { return *ParseSerialTarget(t, error); };
    // An empty string means no clash; the same host on ports 10001 and 10002 counts as two
    // sensors.
    EXPECT_EQ(DuplicateTargets({tcp("10.0.0.1"), tcp("10.0.0.1:10002"), serial("COM3")}), "");
    // The default port is filled in before the comparison, so the first and third are equal,
    // though not neighbours.
    EXPECT_EQ(DuplicateTargets({tcp("10.0.0.1"), tcp("10.0.0.2"), tcp("10.0.0.1:10001")}),
              "the sensor 10.0.0.1:10001 is named twice");
    // Host names compare without regard to case, and the message shows the later spelling.
    EXPECT_EQ(DuplicateTargets({tcp("Sensor-A"), tcp("sensor-a")}),
              "the sensor sensor-a:10001 is named twice");
    EXPECT_EQ(DuplicateTargets({serial("/dev/ttyUSB0"), serial("/dev/ttyUSB0")}),
              "the sensor /dev/ttyUSB0 is named twice");
    // The names differ, but the file-safe form drops the leading slash, so both would write to the
    // same file.
    EXPECT_EQ(DuplicateTargets({serial("COM3"), serial("/COM3")}),
              "two sensors have the same file name COM3 for {target}");
}

TEST(CliTargets, OutputPathTakesTheTargetsFileSafeName) {
    std::string error;
    const auto tcp = ParseTcpTarget("10.0.0.5:4001", error);
    const auto serial = ParseSerialTarget("/dev/ttyUSB0", error);
    EXPECT_EQ(ExpandTargetPath("out/{target}.ini", *tcp), "out/10.0.0.5_4001.ini");
    // Every {target} is replaced, not just the first. The leading slash goes and the inner one
    // becomes an underscore.
    EXPECT_EQ(ExpandTargetPath("{target}-{target}.csv", *serial), "dev_ttyUSB0-dev_ttyUSB0.csv");
    EXPECT_EQ(JsonEscape("a\"b\\c\n\x01"), "a\\\"b\\\\c\\n\\u0001");
    // A name that would climb out of the folder, or hide in it, does not.
    EXPECT_EQ(ParseSerialTarget("/..", error)->FileSafeName(), "sensor");
    // A dot is dropped only at the start of the finished name; here dev_ stands before it, so it
    // stays.
    EXPECT_EQ(ParseSerialTarget("/dev/.hidden", error)->FileSafeName(), "dev_.hidden");
    EXPECT_EQ(ParseSerialTarget("/.x", error)->FileSafeName(), "x");
    // Whole, a NUL and all.
    EXPECT_EQ(JsonEscape(std::string("a\0b", 3)), "a\\u0000b");
    // UTF-8 stays; a byte that is not UTF-8 shows as \xNN, and JSON (always UTF-8) reads
    // it as Latin-1.
    EXPECT_EQ(Printable(std::string("a\0b\x7f\xb5 \xc2\xb5", 8)), "a\\x00b\\x7F\\xB5 \xc2\xb5");
    // The last two bytes begin a three-byte character that never ends, so each is escaped by
    // itself.
    EXPECT_EQ(JsonEscape("\xb5 \xc2\xb5 \xe2\x82"), "\\u00b5 \xc2\xb5 \\u00e2\\u0082");
}

}  // namespace
}  // namespace kvor::cli

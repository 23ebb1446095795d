// The command line of kvor-cli: options, targets and the targets file.
#include <gtest/gtest.h>

#include "cli/Cli.h"

namespace kvor::cli {
namespace {

TEST(CliOptions, TakeTargetsAndGlobalOptionsBeforeTheCommand) {
    std::string error;
    const auto o = ParseOptions({"--tcp", "10.0.0.7", "--serial", "/dev/ttyUSB0", "--baud", "57600",
                                 "--timeout", "2.5", "--json", "params", "get", "--json"},
                                error);
    ASSERT_TRUE(o) << error;
    ASSERT_EQ(o->targets.size(), 2u);
    EXPECT_EQ(o->targets[0].Name(), "10.0.0.7:10001");
    EXPECT_EQ(o->targets[1].Name(), "/dev/ttyUSB0");
    EXPECT_EQ(o->targets[1].baud, 57600);  // --baud holds for every serial target
    EXPECT_DOUBLE_EQ(o->timeout, 2.5);
    EXPECT_TRUE(o->json);
    // Everything from the command on belongs to the command.
    EXPECT_EQ(o->command, (std::vector<std::string>{"params", "get", "--json"}));
}

TEST(CliOptions, RefuseWhatIsNoTargetOrValue) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--tcp"}, "--tcp needs a value"},
        {{"--tcp", "host:0"}, "not a port number from 1 to 65535: '0'"},
        {{"--tcp", "host:x"}, "not a port number"},
        {{"--tcp", ":10001"}, "not a host name or address"},
        {{"--tcp", "a b"}, "not a host name or address"},
        {{"--serial", "COM0"}, "not a COM port from COM1 to COM255"},
        {{"--baud", "4800"}, "--baud: not one of"},
        {{"--timeout", "0"}, "--timeout: not a number of seconds above 0"},
        {{"--timeout", "2s"}, "--timeout"},
        {{"--frob"}, "unknown option '--frob'"},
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
    EXPECT_FALSE(ParseTargetsFile("# nothing\n", 9600, error));
    EXPECT_EQ(error, "it names no sensor");
}

TEST(CliTargets, OutputPathTakesTheTargetsFileSafeName) {
    std::string error;
    const auto tcp = ParseTcpTarget("10.0.0.5:4001", error);
    const auto serial = ParseSerialTarget("/dev/ttyUSB0", error);
    EXPECT_EQ(ExpandTargetPath("out/{target}.ini", *tcp), "out/10.0.0.5_4001.ini");
    EXPECT_EQ(ExpandTargetPath("{target}-{target}.csv", *serial), "dev_ttyUSB0-dev_ttyUSB0.csv");
    EXPECT_EQ(JsonEscape("a\"b\\c\n\x01"), "a\\\"b\\\\c\\n\\u0001");
}

}  // namespace
}  // namespace kvor::cli

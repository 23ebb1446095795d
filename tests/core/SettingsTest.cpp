/*
 * Checks the settings code against real files in temporary directories: parsing with fallbacks,
 * the exact text written, and the choice of file at start-up. The reading tests write short INI
 * snippets through a fixture and compare the parsed fields with the start values or the defaults.
 * The writing tests compare whole file contents, then read them back through the same reader. The
 * start-up tests go through LoadSettings and check its values together with its origin, its log,
 * its permission to write and what is left in the directory. Each fixture keeps one path that its
 * cases overwrite in turn.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "support/TempDir.h"

namespace kvor::core {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// A start-up state that differs from the defaults in every connection item.
SettingsFile Start() {
    SettingsFile s;
    s.commType = 1;
    // Ports 7 and baud index 2 reappear in the expectations below wherever a number from the file
    // is rejected.
    s.comPort = 7;
    s.baudIndex = 2;
    s.ipAddress = "start.example";
    s.portNumberText = "4000";
    return s;
}

class SettingsRead : public ::testing::Test {
  protected:
    // Reads a settings file holding the given lines (LF is enough for the reader).
    SettingsFile Read(const std::string& lines) {
        // Each call replaces the file of the call before, so several cases in one test can share
        // the path.
        WriteBytes(path_, lines);
        return ReadSettingsFile(path_, Start());
    }

    // Must stay declared before path_, whose initialiser calls dir_.File().
    TempDir dir_;
    std::string path_ = dir_.File("MX-Scope.ini");
};

// The connection values here differ from those of Start(), so a reader that handed back its start
// values would fail. The optional fields are tested for presence, not value: a stored false or 0
// would fail as well.
void ExpectDefaults(const SettingsFile& s) {
    EXPECT_EQ(s.commType, 0);
    EXPECT_EQ(s.comPort, 1);
    EXPECT_EQ(s.baudIndex, 4);
    EXPECT_EQ(s.ipAddress, "");
    EXPECT_EQ(s.portNumberText, "10001");
    EXPECT_TRUE(s.ipHistory.empty());
    EXPECT_FALSE(s.maximised || s.x || s.y || s.width || s.height);
    EXPECT_FALSE(s.showMval || s.showMax || s.showMin || s.showTemp || s.showReset);
}

TEST_F(SettingsRead, NoFileOrAnUnreadableOneGivesTheDefaults) {
    ExpectDefaults(ReadSettingsFile(dir_.File("missing.ini"), Start()));
    // A directory under the file's name exists but cannot be read as a file, which is the
    // unreadable case.
    std::filesystem::create_directory(path_);
    ExpectDefaults(ReadSettingsFile(path_, Start()));
}

TEST_F(SettingsRead, ConnectionNumbersOutOfRangeKeepTheStartValueOneByOne) {
    struct Case {
        const char* lines;
        std::uint16_t commType, comPort, baudIndex;
    };
    // Each item is judged alone: in the third row port 0 falls back to 7 while baud index 1 beside
    // it is taken. The ends 0 and 255 are tried next to 256. 65537 would become 1 if it were cut
    // to 16 bits before the range check, so expecting 7 proves the check comes first. The last row
    // shows that a bare section header keeps the start values, where a missing file gives the
    // defaults.
    const Case cases[] = {
        {"COMM TYPE = 0\nRS232 PORT = 255\nRS232 BAUDRATE = 0", 0, 255, 0},
        {"COMM TYPE = 2\nRS232 PORT = 3\nRS232 BAUDRATE = 1", 1, 3, 1},
        {"COMM TYPE = 0\nRS232 PORT = 0\nRS232 BAUDRATE = 1", 0, 7, 1},
        {"COMM TYPE = 0\nRS232 PORT = 256\nRS232 BAUDRATE = 1", 0, 7, 1},
        {"COMM TYPE = 0\nRS232 PORT = 3\nRS232 BAUDRATE = 5", 0, 3, 2},
        {"COMM TYPE = -1\nRS232 PORT = 65537\nRS232 BAUDRATE = four", 1, 7, 2},
        {"", 1, 7, 2},
    };
    for (const Case& c : cases) {
        const SettingsFile s = Read(std::string("[CONNECTION]\n") + c.lines + "\n");
        EXPECT_EQ(s.commType, c.commType) << c.lines;
        EXPECT_EQ(s.comPort, c.comPort) << c.lines;
        EXPECT_EQ(s.baudIndex, c.baudIndex) << c.lines;
    }
}

TEST_F(SettingsRead, AddressAndPortTextFallBackToEmptyAndDefaultPort) {
    SettingsFile s = Read("[CONNECTION]\nIP ADDRESS = \"192.168.1.20\"\nPORT NUMBER = \"502\"\n");
    EXPECT_EQ(s.ipAddress, "192.168.1.20");
    EXPECT_EQ(s.portNumberText, "502");

    s = Read("[CONNECTION]\nIP ADDRESS = \"\"\n");  // not the start values
    EXPECT_EQ(s.ipAddress, "");
    EXPECT_EQ(s.portNumberText, "10001");

    // Overlong text is cut, not rejected: of 300 characters the first 259 remain.
    s = Read("[CONNECTION]\nIP ADDRESS = \"" + std::string(300, 'a') + "\"\n");
    EXPECT_EQ(s.ipAddress, std::string(259, 'a'));
}

// Automatic reconnection is off unless the file says 1; the chosen device is taken as written.
TEST_F(SettingsRead, AutoReconnectAndSerialDevice) {
    // Only the number 1 switches it on; 2 does not, unlike the show items further down, where 7
    // counts as true.
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"AUTO RECONNECT = 1\n", true},
        {"AUTO RECONNECT = 2\n", false},
        {"AUTO RECONNECT = yes\n", false},
    };
    for (auto [line, on] : cases)
        EXPECT_EQ(Read(std::string("[CONNECTION]\n") + line).autoReconnect, on) << line;
    EXPECT_EQ(Read("[CONNECTION]\nRS232 DEVICE = \"/dev/ttyACM0\"\n").serialDevice, "/dev/ttyACM0");
    EXPECT_EQ(Read("[CONNECTION]\n").serialDevice, "");
}

TEST_F(SettingsRead, HistoryTakesTheEntriesFoundUpToTen) {
    std::string entries;
    // Entries 1 to 12 without number 2 give both a gap and more entries than the history takes.
    for (int k = 1; k <= 12; ++k) {
        if (k != 2)
            entries += "IP ADDR " + std::to_string(k) + " = \"host" + std::to_string(k) + "\"\n";
    }
    struct Case {
        const char* count;
        std::vector<std::string> history;
    };
    // The limit applies to the entry number, not to the entries found. With a count of 15 the
    // numbers 1 to 10 are looked up and 2 is missing, so nine hosts result and host11 does not
    // fill the gap. With a count of 3 only host1 and host3 are found. A zero, negative or missing
    // count gives an empty history even though entries are there.
    const Case cases[] = {
        {"LIST ITEMS = 15\n",
         {"host1", "host3", "host4", "host5", "host6", "host7", "host8", "host9", "host10"}},
        {"LIST ITEMS = 3\n", {"host1", "host3"}},
        {"LIST ITEMS = 0\n", {}},
        {"LIST ITEMS = -4\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(std::string("[IP ADDRESSES]\n") + c.count + entries).ipHistory, c.history)
            << c.count;
    }
    // A history entry has its own length limit: 1100 characters are cut to 1023, while the address
    // item is cut at 259.
    const std::string longEntry(1100, 'h');
    EXPECT_EQ(Read("[IP ADDRESSES]\nLIST ITEMS = 1\nIP ADDR 1 = \"" + longEntry + "\"\n").ipHistory,
              std::vector<std::string>{longEntry.substr(0, 1023)});
}

TEST_F(SettingsRead, WindowPlacementNeedsPanelMaxAndBothItemsOfAPair) {
    struct Case {
        const char* lines;
        std::optional<bool> maximised;
        std::optional<int> x, y, width, height;
    };
    const std::string all =
        "Panel pos. x = 10\nPanel pos. y = -20\nPanel width = 800\nPanel height = 600\n";
    // Any value but 1 that is tried here means not maximised, so 2 gives false and the rectangle
    // is used. With 1 the rectangle stays unset although all four items are in the file. Without
    // the item even maximised stays unset.
    const Case cases[] = {
        {"Panel max = 0\n", false, 10, -20, 800, 600},
        {"Panel max = 2\n", false, 10, -20, 800, 600},
        {"Panel max = 1\n", true, {}, {}, {}, {}},
        {"", {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // Panel max comes after the items it governs, so the reader must not depend on their order
        // in the section.
        const SettingsFile s = Read("[APPLICATION]\n" + all + c.lines);
        EXPECT_EQ(s.maximised, c.maximised) << c.lines;
        EXPECT_EQ(s.x, c.x) << c.lines;
        EXPECT_EQ(s.y, c.y) << c.lines;
        EXPECT_EQ(s.width, c.width) << c.lines;
        EXPECT_EQ(s.height, c.height) << c.lines;
    }

    // With Panel pos. y missing, x is dropped too, while the complete pair of width and height is
    // still taken.
    SettingsFile s = Read(
        "[APPLICATION]\nPanel max = 0\nPanel pos. x = 10\nPanel width = 800\n"
        "Panel height = 600\n");
    EXPECT_FALSE(s.x || s.y);
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.height, 600);
}

TEST_F(SettingsRead, ShowItemsApplyWithoutPanelMax) {
    const SettingsFile s = Read(
        "[APPLICATION]\nPanel pos. x = 10\nPanel pos. y = 20\n"
        "Show Mval = 0\nShow Max = 1\nShow C-Temp = 7\nShow Reset = x\n");
    EXPECT_FALSE(s.maximised || s.x || s.y);
    // Comparing with false also proves that the item is set; an unset optional would not be equal.
    EXPECT_EQ(s.showMval, false);
    EXPECT_EQ(s.showMax, true);
    EXPECT_EQ(s.showMin, std::nullopt);
    EXPECT_EQ(s.showTemp, true);
    EXPECT_EQ(s.showReset, std::nullopt);  // not a number: as if missing
}

// Compares field by field so that a failure names the values that differ. A field added to
// SettingsFile needs a line here, or the round trip below will not notice its loss.
void ExpectSame(const SettingsFile& a, const SettingsFile& b) {
    EXPECT_EQ(a.commType, b.commType);
    EXPECT_EQ(a.comPort, b.comPort);
    EXPECT_EQ(a.baudIndex, b.baudIndex);
    EXPECT_EQ(a.ipAddress, b.ipAddress);
    EXPECT_EQ(a.portNumberText, b.portNumberText);
    EXPECT_EQ(a.ipHistory, b.ipHistory);
    EXPECT_EQ(a.serialDevice, b.serialDevice);
    EXPECT_EQ(a.autoReconnect, b.autoReconnect);
    EXPECT_EQ(a.maximised, b.maximised);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.showMval, b.showMval);
    EXPECT_EQ(a.showMax, b.showMax);
    EXPECT_EQ(a.showMin, b.showMin);
    EXPECT_EQ(a.showTemp, b.showTemp);
    EXPECT_EQ(a.showReset, b.showReset);
}

TEST(SettingsWrite, WritesEveryItemInOrderAndReadsBackTheSame) {
    TempDir dir;
    SettingsFile v;
    v.commType = 1;
    v.comPort = 3;
    v.baudIndex = 2;
    v.ipAddress = "192.168.0.10";
    v.portNumberText = "10002";
    v.serialDevice = "/dev/ttyUSB0";
    v.autoReconnect = true;
    // Two more than the file holds, so the writer has to stop at ten and write 10 as the count.
    for (int k = 1; k <= 12; ++k) v.ipHistory.push_back("10.0.0." + std::to_string(k));
    // Has to be false for the round trip: with true the reader would leave the position and size
    // unset, and the comparison would fail.
    v.maximised = false;
    v.x = 120;
    v.y = -8;
    v.width = 780;
    v.height = 548;
    v.showMval = true;
    v.showMax = false;
    v.showMin = true;
    v.showTemp = true;
    v.showReset = false;

    const std::string path = dir.File("MX-Scope.ini");
    ASSERT_TRUE(WriteSettingsFile(path, v));
    std::string history;
    for (int k = 1; k <= 10; ++k) {
        history += "IP ADDR " + std::to_string(k) + " = \"10.0.0." + std::to_string(k) + "\"\r\n";
    }
    // The whole file is compared byte for byte, which fixes the order of items, the CRLF line
    // ends, the quotes around text and the blank line after each section.
    EXPECT_EQ(ReadBytes(path),
              "[CONNECTION]\r\n"
              "COMM TYPE = 1\r\n"
              "RS232 PORT = 3\r\n"
              "RS232 BAUDRATE = 2\r\n"
              "IP ADDRESS = \"192.168.0.10\"\r\n"
              "PORT NUMBER = \"10002\"\r\n"
              "RS232 DEVICE = \"/dev/ttyUSB0\"\r\n"
              "AUTO RECONNECT = 1\r\n"
              "\r\n"
              "[IP ADDRESSES]\r\n"
              "LIST ITEMS = 10\r\n" +
                  history +
                  "\r\n"
                  "[APPLICATION]\r\n"
                  "Panel max = 0\r\n"
                  "Panel pos. x = 120\r\n"
                  "Panel pos. y = -8\r\n"
                  "Panel width = 780\r\n"
                  "Panel height = 548\r\n"
                  "Show Mval = 1\r\n"
                  "Show Max = 0\r\n"
                  "Show Min = 1\r\n"
                  "Show C-Temp = 1\r\n"
                  "Show Reset = 0\r\n"
                  "\r\n");

    // The start values are not v, because an item the reader rejected would then fall back to the
    // expected value and go unnoticed.
    const SettingsFile back = ReadSettingsFile(path, SettingsFile{});
    SettingsFile expected = v;
    expected.ipHistory.resize(10);
    ExpectSame(back, expected);
}

TEST(SettingsWrite, UnsetValuesWriteZeroAndAFailedWriteKeepsTheOldFile) {
    const std::string text = SettingsToIni(SettingsFile{}).ToText();
    // The text searched for begins at the count, so it also proves that no address entry stands
    // between it and the next section. Unset show items are written as 0 and would therefore be
    // read back as false, not as unset.
    EXPECT_NE(
        text.find("LIST ITEMS = 0\r\n\r\n[APPLICATION]\r\nPanel max = 0\r\nPanel pos. x = 0\r\n"
                  "Panel pos. y = 0\r\nPanel width = 0\r\nPanel height = 0\r\nShow Mval = 0\r\n"
                  "Show Max = 0\r\nShow Min = 0\r\nShow C-Temp = 0\r\nShow Reset = 0\r\n\r\n"),
        std::string::npos)
        << text;

    TempDir dir;
    // A directory holding a file takes the target's name, so the write cannot put its result there
    // and has to report failure.
    std::filesystem::create_directory(dir.Path() / "MX-Scope.ini");
    WriteBytes(dir.File("MX-Scope.ini/old"), "old");
    EXPECT_FALSE(WriteSettingsFile(dir.File("MX-Scope.ini"), SettingsFile{}));
    EXPECT_EQ(ReadBytes(dir.File("MX-Scope.ini/old")), "old");
}

}  // namespace
}  // namespace kvor::core

namespace kvor::core {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Here path_ is the user's own settings file, and the optional argument of Load() is the copy in
// the program folder.
class SettingsStartUp : public ::testing::Test {
  protected:
    SettingsStart Load(const std::string& installed = {}) {
        return LoadSettings(path_, installed, SettingsFile{});
    }
    // Builds the file text with the program's own writer, so the content is valid and its TCP type
    // and address are easily told from the defaults.
    static std::string TcpFile(const std::string& address) {
        SettingsFile s;
        s.commType = 1;
        s.ipAddress = address;
        return SettingsToIni(s).ToText();
    }

    TempDir dir_;
    std::string path_ = dir_.File("MX-Scope.ini");
};

TEST_F(SettingsStartUp, ReadsTheFileAndSaysWhichOne) {
    WriteBytes(path_, TcpFile("10.1.2.3"));
    const SettingsStart s = Load();
    EXPECT_EQ(s.origin, SettingsOrigin::kRead);
    EXPECT_EQ(s.values.commType, 1);
    EXPECT_EQ(s.values.ipAddress, "10.1.2.3");
    EXPECT_TRUE(s.mayWrite);
    EXPECT_EQ(s.log, std::vector<std::string>{"Settings: " + path_});

    // An empty file (cut short by a crash before anything was written) is no loss.
    WriteBytes(path_, "");
    EXPECT_EQ(Load().origin, SettingsOrigin::kRead);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"MX-Scope.ini"});
}

// A file the tool cannot use is moved aside unchanged, so the write at close cannot
// overwrite it, and the defaults are used.
TEST_F(SettingsStartUp, AnUnusableFileIsKeptAsBad) {
    const std::string valid = TcpFile("10.1.2.3");
    // The first case begins with valid settings, so size alone rules it out. The second needs the
    // explicit length of 12, since a string built from the bare literal would end at its first
    // zero byte. The third has a key and a value but no section header, which does not count as
    // settings.
    struct Case {
        std::string bytes;
        const char* reason;
    } const cases[] = {
        {valid + std::string(core::kIniMaxFileBytes, ';'), "too large"},
        {std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0[x",
                     12),
         "no settings in it"},
        {"just some text\nk = v\n", "no settings in it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // A fresh directory for each case, because a .bad file left by the case before would
        // change the name to .bad2.
        TempDir dir;
        const std::string path = dir.File("MX-Scope.ini");
        WriteBytes(path, c.bytes);
        const SettingsStart s = LoadSettings(path, {}, SettingsFile{});
        EXPECT_EQ(s.origin, SettingsOrigin::kUnusable);
        EXPECT_EQ(s.values.commType, 0);
        EXPECT_EQ(s.values.portNumberText, "10001");
        EXPECT_EQ(s.keptAs, path + ".bad");
        // Writing stays allowed because the move has freed the name and the old content is kept.
        EXPECT_TRUE(s.mayWrite);
        EXPECT_EQ(s.log,
                  std::vector<std::string>{"Settings file unusable (" + std::string(c.reason) +
                                           "), kept as " + path + ".bad"});
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"MX-Scope.ini.bad"});
        EXPECT_EQ(ReadBytes(path + ".bad"), c.bytes);
    }
}

TEST_F(SettingsStartUp, AnEarlierBadFileIsNotReplaced) {
    WriteBytes(path_ + ".bad", "first");
    WriteBytes(path_, "second");
    // The next free name is taken, so both unusable files survive with their own content.
    EXPECT_EQ(Load().keptAs, path_ + ".bad2");
    EXPECT_EQ(ReadBytes(path_ + ".bad"), "first");
    EXPECT_EQ(ReadBytes(path_ + ".bad2"), "second");
}

// What cannot be moved aside must not be written over either.
TEST_F(SettingsStartUp, AnUnusableFileThatCannotBeMovedForbidsTheWrite) {
    // A directory cannot be read as a file and is not moved aside, so mayWrite has to be false to
    // keep the write at close away from it.
    std::filesystem::create_directory(path_);
    const SettingsStart s = Load();
    EXPECT_EQ(s.origin, SettingsOrigin::kUnusable);
    EXPECT_FALSE(s.mayWrite);
    EXPECT_EQ(s.log, std::vector<std::string>{
                         "Settings file unusable (cannot be read), left as it is: " + path_});
}

TEST_F(SettingsStartUp, LeftOverTemporariesAreRemovedFirst) {
    // The temporary holds valid settings with another address, so taking it for the real file
    // would show in the values.
    WriteBytes(path_ + ".~12345678abcd.tmp", TcpFile("half"));
    WriteBytes(path_, TcpFile("10.1.2.3"));
    const SettingsStart s = Load();
    EXPECT_EQ(s.staleTemporaries, 1);
    EXPECT_EQ(s.values.ipAddress, "10.1.2.3");
    // The order matters: the clean-up is logged before the file that was read.
    EXPECT_EQ(s.log, (std::vector<std::string>{"Settings: left-over temporary files removed: 1",
                                               "Settings: " + path_}));
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"MX-Scope.ini"});
}

// An installation in a read-only folder: the user's own file wins once it exists; until
// then the installation's file is the start, read but never changed or moved.
TEST_F(SettingsStartUp, WithoutAFileOfItsOwnTheInstallationsFileIsTheStart) {
    TempDir install;
    const std::string installed = install.File("MX-Scope.ini");
    WriteBytes(installed, TcpFile("192.168.0.9"));

    SettingsStart s = Load(installed);
    EXPECT_EQ(s.origin, SettingsOrigin::kRead);
    EXPECT_EQ(s.used, installed);
    EXPECT_EQ(s.values.ipAddress, "192.168.0.9");
    // The log names both paths, since the file read here is not the one that will be written.
    EXPECT_EQ(s.log, std::vector<std::string>{"Settings: " + installed +
                                              " (the program folder's; saved to " + path_ + ")"});

    WriteBytes(path_, TcpFile("10.1.2.3"));
    s = Load(installed);
    EXPECT_EQ(s.used, path_);
    EXPECT_EQ(s.values.ipAddress, "10.1.2.3");

    // An unusable installation file gives the defaults and stays where it is.
    std::filesystem::remove(path_);
    WriteBytes(installed, "binary\x01junk");
    s = Load(installed);
    EXPECT_EQ(s.origin, SettingsOrigin::kUnusable);
    // Writing is allowed although the file read was unusable and not moved, because saving goes to
    // path_ and leaves the installation's file alone.
    EXPECT_TRUE(s.mayWrite);
    EXPECT_TRUE(s.keptAs.empty());
    EXPECT_EQ(install.Entries(), std::vector<std::string>{"MX-Scope.ini"});

    // With neither file present the origin is kMissing, not kUnusable, and the log still says
    // where the settings will be saved.
    std::filesystem::remove(installed);
    s = Load(installed);
    EXPECT_EQ(s.origin, SettingsOrigin::kMissing);
    EXPECT_EQ(s.log,
              std::vector<std::string>{"Settings: none yet, defaults used; saved to " + path_});
}

}  // namespace
}  // namespace kvor::core

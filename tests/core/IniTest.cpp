#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "core/Ini.h"
#include "support/TempDir.h"

namespace kvor::core {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

IniFile Parsed(std::string_view text) {
    IniFile ini;
    ini.Parse(text);
    return ini;
}

TEST(IniLayout, WritesSectionsItemsAndBlankLineWithCrLf) {
    IniFile ini;
    ini.PutString("GENERAL INFO", "FILE TYPE:    ", "Hardware Initial File");
    ini.PutInt("CALIBDATA", "HW-TYPE:", 3);
    ini.PutInt("CALIBDATA", "UM-OFFSET:", -1500);
    ini.PutDouble("CALIBDATA", "UM-SLOPE:", 12.5);
    ini.PutDouble("CALIBDATA", "Tenth", 0.1);
    ini.PutDouble("CALIBDATA", "Big", 1e20);
    ini.PutDouble("CALIBDATA", "Third", 1.0 / 3.0);
    ini.PutInt("Empty", "x", 0);
    EXPECT_EQ(ini.ToText(),
              "[GENERAL INFO]\r\n"
              "FILE TYPE:     = \"Hardware Initial File\"\r\n"
              "\r\n"
              "[CALIBDATA]\r\n"
              "HW-TYPE: = 3\r\n"
              "UM-OFFSET: = -1500\r\n"
              "UM-SLOPE: = 12.5\r\n"
              "Tenth = 0.1\r\n"
              "Big = 1e+20\r\n"
              "Third = 0.3333333333333333\r\n"
              "\r\n"
              "[Empty]\r\n"
              "x = 0\r\n"
              "\r\n");
}

TEST(IniLayout, QuotesAndEscapesStrings) {
    const std::string raw =
        std::string("say \"hi\"\\ \t\n\r") + '\x01' + '\x1f' + '\x7f' + '\0' + "\xB5m end";
    IniFile ini;
    ini.PutString("S", "t", raw);
    EXPECT_EQ(ini.ToText(),
              "[S]\r\nt = \"say \\\"hi\\\"\\\\ \\t\\n\\r\\x01\\x1F\\x7F\\x00\xB5m end\"\r\n\r\n");

    std::string back;
    EXPECT_EQ(Parsed(ini.ToText()).GetString("S", "t", back, 1000), kIniFound);
    EXPECT_EQ(back, raw);
}

TEST(IniLayout, ReadsEscapesLeniently) {
    struct Case {
        const char* value;
        std::string text;
    };
    const Case cases[] = {
        {R"("a\x41\x4a\x7")", "aAJ\x07"},  // one or two hex digits, either case
        {R"("\x01A")",
         "\x01"
         "A"},                         // a hex digit after two is text again
        {R"("\xZ1")", "xZ1"},          // \x without digits keeps the x
        {R"("\q\"")", "q\""},          // unknown escape keeps the character
        {R"("open end)", "open end"},  // no closing quote: to the end of the line
        {R"("cut" here)", "cut"},      // text after the closing quote is not part of it
        {R"(  plain   text  )", "plain   text"},
        {R"(a "b" c)", "a \"b\" c"},  // unquoted: as it stands
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Parsed(std::string("[S]\nv = ") + c.value).GetString("S", "v", out, 100),
                  kIniFound)
            << c.value;
        EXPECT_EQ(out, c.text) << c.value;
    }
}

TEST(IniLongValues, SplitAfterEightyCharactersAndJoinAgain) {
    for (const std::size_t length : {80u, 81u, 160u, 161u, 1024u}) {
        std::string value;
        for (std::size_t i = 0; i < length; ++i) value += "0123456789abcdef"[i % 16];
        IniFile ini;
        ini.PutString("HARDWARE INFO", "DATA", value);

        std::string expected = "[HARDWARE INFO]\r\n";
        if (length <= 80) {
            expected += "DATA = \"" + value + "\"\r\n";
        } else {
            char tag[32];
            for (std::size_t at = 0, k = 1; at < length; at += 80, ++k) {
                std::snprintf(tag, sizeof tag, "DATA Line%04zu", k);
                expected += std::string(tag) + " = \"" + value.substr(at, 80) + "\"\r\n";
            }
        }
        EXPECT_EQ(ini.ToText(), expected + "\r\n") << length;

        std::string back;
        EXPECT_EQ(Parsed(ini.ToText()).GetString("hardware info", "data", back, 2000), kIniFound);
        EXPECT_EQ(back, value) << length;
    }
}

TEST(IniLongValues, SplitsTheTextNotItsEscapes) {
    const std::string value = std::string(79, 'a') + "\"\tb" + std::string(10, '\\');
    IniFile ini;
    ini.PutString("S", "k", value);
    EXPECT_EQ(ini.ToText(), "[S]\r\nk Line0001 = \"" + std::string(79, 'a') + "\\\"\"\r\n" +
                                "k Line0002 = \"\\tb" + std::string(20, '\\') + "\"\r\n\r\n");
    std::string back;
    ASSERT_EQ(Parsed(ini.ToText()).GetString("S", "k", back, 1000), kIniFound);
    EXPECT_EQ(back, value);
}

TEST(IniReplace, KeepsTheItemsPlaceAndSpelling) {
    IniFile ini;
    ini.PutInt("Sec", "a", 1);
    ini.PutInt("Sec", "Beta", 2);
    ini.PutInt("Sec", "c", 3);
    ini.PutInt("Other", "z", 9);

    ini.PutInt(" SEC ", " beta ", 20);
    EXPECT_EQ(ini.ToText(), "[Sec]\r\na = 1\r\nBeta = 20\r\nc = 3\r\n\r\n[Other]\r\nz = 9\r\n\r\n");

    ini.PutString("Sec", "Beta", std::string(100, 'x'));
    EXPECT_EQ(ini.ToText(), "[Sec]\r\na = 1\r\nBeta Line0001 = \"" + std::string(80, 'x') +
                                "\"\r\nBeta Line0002 = \"" + std::string(20, 'x') +
                                "\"\r\nc = 3\r\n\r\n[Other]\r\nz = 9\r\n\r\n");

    ini.PutDouble("Sec", "beta", 2.5);  // a short value takes the split one's place again
    EXPECT_EQ(ini.ToText(),
              "[Sec]\r\na = 1\r\nbeta = 2.5\r\nc = 3\r\n\r\n[Other]\r\nz = 9\r\n\r\n");
}

TEST(IniLookUp, IgnoresCaseAndSurroundingBlanks) {
    const IniFile ini = Parsed(
        "[  Connection  ]\r\n"
        "   Comm Type   =    1   \r\n"
        "\tIP ADDRESS\t=\t\"10.0.0.1\"\t\r\n");
    long type = -1;
    std::string address;
    EXPECT_EQ(ini.GetInt("CONNECTION", "COMM TYPE", type), kIniFound);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(ini.GetString(" connection", "ip address ", address, 260), kIniFound);
    EXPECT_EQ(address, "10.0.0.1");
    EXPECT_EQ(ini.GetInt("CONNECTION", "COMMTYPE", type), kIniMissing);  // inner blanks count
}

TEST(IniParse, SkipsCommentsAndLinesThatAreNotItems) {
    const IniFile ini = Parsed(
        "orphan = 1\n"  // before any section
        "[A]\r"         // lone CR ends a line too
        "; k = 2\n"
        "  ;k = 3\n"
        "no equals sign\n"
        " = 4\n"
        "[broken\n"
        "k = 5 ; not a comment here\n"
        "[B]\n"
        "k = 6\n"
        "[a]\n"  // same section again: its items join the first one
        "j = 7\n"
        "J = 8\n");  // same tag again: the later value wins
    std::string text;
    long n = 0;
    EXPECT_EQ(ini.GetString("A", "k", text, 100), kIniFound);
    EXPECT_EQ(text, "5 ; not a comment here");
    EXPECT_EQ(ini.GetInt("A", "j", n), kIniFound);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(ini.GetInt("B", "k", n), kIniFound);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(ini.ToText(),
              "[A]\r\nk = 5 ; not a comment here\r\nj = 8\r\n\r\n[B]\r\nk = 6\r\n\r\n");

    // A byte order mark before the first section, as a Windows editor saves "UTF-8".
    const IniFile marked = Parsed("\xEF\xBB\xBF[PARAMETER]\r\nTeach-Value = 1500\r\n");
    EXPECT_EQ(marked.GetInt("PARAMETER", "Teach-Value", n), kIniFound);
    EXPECT_EQ(n, 1500);
}

TEST(IniGet, ConvertsNumbersOrReportsWhy) {
    const IniFile ini = Parsed(
        "[N]\n"
        "plain = 42\nplus = +7\nminus = -3\nquoted = \" 12 \"\nempty =\nemptyq = \"\"\n"
        "junk = 12abc\nfraction = 1.5\nhuge = 99999999999999999999\nword = abc\n"
        "comma = 1,5\nexp = 2.5e-3\n");
    struct Case {
        const char* tag;
        int intResult;
        long intValue;
        int doubleResult;
        double doubleValue;
    };
    constexpr long kOld = 777;
    constexpr double kOldD = 7.77;
    const Case cases[] = {
        {"plain", kIniFound, 42, kIniFound, 42.0},
        {"plus", kIniFound, 7, kIniFound, 7.0},
        {"minus", kIniFound, -3, kIniFound, -3.0},
        {"quoted", kIniFound, 12, kIniFound, 12.0},
        {"empty", kIniMissing, kOld, kIniMissing, kOldD},
        {"emptyq", kIniMissing, kOld, kIniMissing, kOldD},
        {"absent", kIniMissing, kOld, kIniMissing, kOldD},
        {"junk", kIniValueError, kOld, kIniValueError, kOldD},
        {"fraction", kIniValueError, kOld, kIniFound, 1.5},
        {"huge", kIniValueError, kOld, kIniFound, 1e20},
        {"word", kIniValueError, kOld, kIniValueError, kOldD},
        {"comma", kIniValueError, kOld, kIniValueError, kOldD},
        {"exp", kIniValueError, kOld, kIniFound, 2.5e-3},
    };
    for (const Case& c : cases) {
        long i = kOld;
        double d = kOldD;
        EXPECT_EQ(ini.GetInt("N", c.tag, i), c.intResult) << c.tag;
        EXPECT_EQ(i, c.intValue) << c.tag;
        EXPECT_EQ(ini.GetDouble("N", c.tag, d), c.doubleResult) << c.tag;
        EXPECT_EQ(d, c.doubleValue) << c.tag;
    }
    long i = kOld;
    EXPECT_EQ(ini.GetInt("No such section", "plain", i), kIniMissing);
    EXPECT_EQ(i, kOld);
}

TEST(IniGet, StringsAreCutToTheBufferAndEmptyOnesLeaveTheTarget) {
    const IniFile ini = Parsed("[S]\nname = \"abcdef\"\nnone = \"\"\n");
    struct Case {
        std::size_t buffer;
        const char* text;
    };
    for (const Case& c : {Case{100, "abcdef"}, Case{7, "abcdef"}, Case{4, "abc"}, Case{1, ""}}) {
        std::string out = "old";
        EXPECT_EQ(ini.GetString("S", "name", out, c.buffer), kIniFound) << c.buffer;
        EXPECT_EQ(out, c.text) << c.buffer;
    }
    std::string out = "old";
    EXPECT_EQ(ini.GetString("S", "none", out, 100), kIniMissing);
    EXPECT_EQ(ini.GetString("S", "absent", out, 100), kIniMissing);
    EXPECT_EQ(out, "old");
}

// "%.16g" keeps every value of up to 16 significant digits exactly.
TEST(IniDoubles, RoundTripSixteenDigits) {
    const double values[] = {0.0,       -0.5,          12.5,    0.1,
                             1.0 / 3.0, 6.02214076e23, -1e-300, 1234567890.123456};
    IniFile ini;
    for (std::size_t i = 0; i < std::size(values); ++i)
        ini.PutDouble("D", std::to_string(i), values[i]);
    const IniFile back = Parsed(ini.ToText());
    for (std::size_t i = 0; i < std::size(values); ++i) {
        double d = 0;
        ASSERT_EQ(back.GetDouble("D", std::to_string(i), d), kIniFound) << i;
        EXPECT_EQ(d, values[i]) << i;
    }
}

TEST(IniFiles, WriteThenReadGivesTheSameBytes) {
    TempDir dir;
    IniFile ini;
    ini.PutString("S", "text", std::string(200, 'q') + "\"\n");
    ini.PutInt("S", "n", 5);
    ASSERT_EQ(ini.WriteToFile(dir.File("a.ini")), 0);
    EXPECT_EQ(ReadBytes(dir.File("a.ini")), ini.ToText());
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.ini"});  // no temporary file left

    IniFile back;
    ASSERT_EQ(back.ReadFromFile(dir.File("a.ini")), 0);
    EXPECT_EQ(back.ToText(), ini.ToText());
}

TEST(IniFiles, ReadFailureKeepsTheContent) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "folder.ini");
    IniFile ini;
    ini.PutInt("S", "n", 1);
    EXPECT_LT(ini.ReadFromFile(dir.File("missing.ini")), 0);
    EXPECT_LT(ini.ReadFromFile(dir.File("folder.ini")), 0);
    EXPECT_EQ(ini.ToText(), "[S]\r\nn = 1\r\n\r\n");
}

// A file up to the limit is read; one byte more is refused before it can take the memory.
TEST(IniFiles, FilesBeyondTheLimitAreNotRead) {
    TempDir dir;
    const std::string item = "[S]\nn = 7\n";
    WriteBytes(dir.File("limit.ini"), item + std::string(kIniMaxFileBytes - item.size(), ' '));
    WriteBytes(dir.File("over.ini"), item + std::string(kIniMaxFileBytes - item.size() + 1, ' '));

    IniFile ini;
    ASSERT_EQ(ini.ReadFromFile(dir.File("limit.ini")), 0);
    long n = 0;
    EXPECT_EQ(ini.GetInt("S", "n", n), kIniFound);
    EXPECT_EQ(n, 7);
    ini.PutInt("S", "n", 1);
    EXPECT_EQ(ini.ReadFromFile(dir.File("over.ini")), kIniTooLarge);
    EXPECT_EQ(ini.ToText(), "[S]\r\nn = 1\r\n\r\n");
}

// What a write killed before its rename leaves is removed; nothing else is touched.
TEST(IniFiles, StaleTemporariesOfTheFileAreRemoved) {
    TempDir dir;
    const std::vector<std::string> stale = {"s.ini.~0123abcd0001.tmp", "s.ini.~FFFFFFFF0000.tmp"};
    const std::vector<std::string> kept = {
        "other.ini.~0123abcd0001.tmp",  // another file's
        "s.ini.~0123abcd001.tmp",       // eleven digits
        "s.ini.~0123abcd0001.tmp.x",   "s.ini.~0123abcdg001.tmp", "s.ini.bad", "s.ini",
        "x.s.ini.~0123abcd0001.tmp"};
    for (const auto& name : stale) WriteBytes(dir.File(name), "partial");
    for (const auto& name : kept) WriteBytes(dir.File(name), "mine");
    std::filesystem::create_directory(dir.Path() / "s.ini.~00000000abcd.tmp");

    EXPECT_EQ(RemoveStaleIniTemporaries(dir.File("s.ini")), 2);
    std::vector<std::string> expected = kept;
    expected.push_back("s.ini.~00000000abcd.tmp");  // a directory is nobody's temporary
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Entries(), expected);
    EXPECT_EQ(RemoveStaleIniTemporaries(dir.File("nowhere/s.ini")), 0);
}

// The new file replaces the old one as a whole: another name for the old file (a hard
// link) still shows the old bytes, which an in-place rewrite would have changed.
TEST(IniFiles, WriteReplacesTheFileInsteadOfRewritingIt) {
    TempDir dir;
    WriteBytes(dir.File("s.ini"), "old content");
    std::filesystem::create_hard_link(dir.File("s.ini"), dir.File("link.ini"));
    IniFile ini;
    ini.PutInt("S", "n", 2);
    ASSERT_EQ(ini.WriteToFile(dir.File("s.ini")), 0);
    EXPECT_EQ(ReadBytes(dir.File("s.ini")), "[S]\r\nn = 2\r\n\r\n");
    EXPECT_EQ(ReadBytes(dir.File("link.ini")), "old content");
}

TEST(IniFiles, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    IniFile ini;
    ini.PutInt("S", "n", 3);

    // A directory where the file should go: the temporary file is written, the rename fails.
    std::filesystem::create_directory(dir.Path() / "taken.ini");
    WriteBytes(dir.File("taken.ini/inside"), "kept");
    EXPECT_LT(ini.WriteToFile(dir.File("taken.ini")), 0);
    EXPECT_EQ(ReadBytes(dir.File("taken.ini/inside")), "kept");

    // A directory that does not exist, and a file used as a directory.
    WriteBytes(dir.File("plain"), "kept too");
    EXPECT_LT(ini.WriteToFile(dir.File("nowhere/s.ini")), 0);
    EXPECT_LT(ini.WriteToFile(dir.File("plain/s.ini")), 0);
    EXPECT_EQ(ReadBytes(dir.File("plain")), "kept too");

    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"plain", "taken.ini"}));
}

// What the path names is written, not replaced by something else: a symbolic link keeps
// leading to its file (which gets the bytes), a file keeps its mode, a read-only file and a
// FIFO are refused unless named as a device, and a device is written as it stands.
TEST(IniFiles, WriteKeepsLinksModesAndWhatIsNotAFile) {
    TempDir dir;
    namespace fs = std::filesystem;
    WriteBytes(dir.File("real.ini"), "old");
    fs::create_symlink("real.ini", dir.Path() / "link.ini");
    fs::create_symlink("later.ini", dir.Path() / "dangling.ini");
    std::string why;
    ASSERT_TRUE(WriteFileWhole(dir.File("link.ini"), "new", &why)) << why;
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.ini"));
    EXPECT_EQ(ReadBytes(dir.File("real.ini")), "new");
    ASSERT_TRUE(WriteFileWhole(dir.File("dangling.ini"), "made", &why)) << why;
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "dangling.ini"));
    EXPECT_EQ(ReadBytes(dir.File("later.ini")), "made");

    fs::permissions(dir.File("real.ini"), fs::perms(0640));
    ASSERT_TRUE(WriteFileWhole(dir.File("real.ini"), "shared", &why)) << why;
    EXPECT_EQ(fs::status(dir.File("real.ini")).permissions(), fs::perms(0640));

    WriteBytes(dir.File("frozen.ini"), "frozen");
    fs::permissions(dir.File("frozen.ini"), fs::perms(0444));
    EXPECT_FALSE(WriteFileWhole(dir.File("frozen.ini"), "thawed", &why));
    EXPECT_EQ(why, "the file is read-only");
    EXPECT_EQ(ReadBytes(dir.File("frozen.ini")), "frozen");
    EXPECT_EQ(fs::status(dir.File("frozen.ini")).permissions(), fs::perms(0444));

    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    EXPECT_FALSE(WriteFileWhole(dir.File("pipe"), "x", &why));
    EXPECT_EQ(why, "it is a device or a FIFO, not a regular file");
    EXPECT_TRUE(fs::is_fifo(dir.File("pipe")));
    // Named by the user, it gets the bytes through the FIFO.
    std::string got;
    std::thread reader([&] { got = ReadBytes(dir.File("pipe")); });
    EXPECT_TRUE(WriteFileWhole(dir.File("pipe"), "through", &why, FileTarget::kAlsoDeviceOrFifo))
        << why;
    reader.join();
    EXPECT_EQ(got, "through");
    EXPECT_TRUE(fs::is_fifo(dir.File("pipe")));
    // A device in place: /dev/full takes nothing and says why.
    EXPECT_FALSE(WriteFileWhole("/dev/full", "x", &why, FileTarget::kAlsoDeviceOrFifo));
    EXPECT_EQ(why, std::strerror(ENOSPC));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    // A file the program holds open, named by its descriptor (a shell's "> out.ini" behind
    // -o /dev/stdout): it gets the bytes behind what it has, and stays the same file.
    const int held = ::open(dir.File("held.ini").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::write(held, "first\n", 6), 6);
    struct stat before {
    }, after{};
    ::stat(dir.File("held.ini").c_str(), &before);
    EXPECT_TRUE(WriteFileWhole("/proc/self/fd/" + std::to_string(held), "second\n", &why,
                               FileTarget::kAlsoDeviceOrFifo))
        << why;
    ::close(held);
    ::stat(dir.File("held.ini").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes(dir.File("held.ini")), "first\nsecond\n");
    fs::create_directory(dir.Path() / "folder");
    EXPECT_FALSE(WriteFileWhole(dir.File("folder"), "x", &why, FileTarget::kAlsoDeviceOrFifo));
    EXPECT_EQ(why, "it is not a regular file");
}

// A FIFO nobody reads would hold the write for ever: a signal ends the wait as a failure.
TEST(IniFiles, ASignalEndsTheWaitForAFifosReader) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    struct sigaction action {
    }, before{};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);  // no SA_RESTART, as kvor-cli's
    const pthread_t writer = ::pthread_self();
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        for (int i = 0; i < 500 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (i >= 5) ::pthread_kill(writer, SIGUSR1);
        }
    });
    std::string why;
    const bool written = WriteFileWhole(dir.File("pipe"), "x", &why, FileTarget::kAlsoDeviceOrFifo);
    done = true;
    interrupter.join();
    ::sigaction(SIGUSR1, &before, nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(why, std::strerror(EINTR));
}

// Whatever the bytes, parsing ends, and what it kept is written and read back unchanged.
TEST(IniParse, AnyBytesParseAndWriteBackStably) {
    std::mt19937 random(20150617);
    std::vector<std::string> inputs = {
        std::string(1 << 20, 'x'),  // one huge line
        "[" + std::string(100000, '[') + "]\n" + std::string(100000, '=') + "\n",
        std::string("[S]\nk = \"\\x") + '\0' + "\\",  // NUL and a cut escape
        "[S]\n" + std::string(200000, '\r'),
        "[]\n = \n[ ]\n=\n;\n[\n]\n",
    };
    const char alphabet[] = "[]=;\"\\x \t\r\nab01";
    for (int n = 0; n < 200; ++n) {
        std::string bytes(random() % 400, '\0');
        for (char& c : bytes) {
            c = (n % 2) ? static_cast<char>(random()) : alphabet[random() % (sizeof alphabet - 1)];
        }
        inputs.push_back(bytes);
    }
    for (const std::string& input : inputs) {
        const std::string once = Parsed(input).ToText();
        EXPECT_EQ(Parsed(once).ToText(), once);
    }
}

}  // namespace
}  // namespace kvor::core

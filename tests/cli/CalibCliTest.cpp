// kvor-cli calib read, calib write and hwinfo against the simulated sensor.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "CliRun.h"
#include "calib/CalibrationFile.h"
#include "calib/HardwareInfoControls.h"
#include "calib/HardwareInfoFile.h"
#include "core/Bytes.h"
#include "core/System.h"
#include "support/TempDir.h"

namespace kvor::test {
namespace {

// True when the simulator's log holds the order at least once, whatever its parameter and whether
// or not it was answered without error.
bool Sent(const sim::Simulator& sim, std::uint8_t order) {
    const auto orders = sim.ReceivedOrders();
    return std::any_of(orders.begin(), orders.end(),
                       [&](const sim::ReceivedOrder& o) { return o.order == order; });
}

// A header unlike the simulator's own, with a 1024-entry table.
services::CalibrationHeader FileHeader() {
    services::CalibrationHeader h;
    h.hwType = 571118;
    h.serialNo = 4321;
    h.umOffset = 30000;
    // In units of 1/16384 this is 10 * 16384 + 1, or 10.00006103515625. A file that rounded the
    // slope to a few decimals would load as 163840 and fail the comparison of the packed headers.
    h.umSlope = 163841;  // a slope no short decimal spells
    h.umRange = 52000;
    h.xfDivisor = 3;
    h.xfSize = 1024;
    return h;
}

calib::LookupTable FileTable() {
    calib::LookupTable t{};
    // The arithmetic is unsigned and the cast keeps the low 16 bits: entry 0 is -20000, entry 1702
    // is 32762, and entry 1703 would be 32793 and becomes -32743. Neighbouring entries therefore
    // always differ, and both signs occur.
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::int16_t>(i * 31 - 20000);
    return t;
}

// The table's bytes as the flash pages from 0x1200 on hold them.
std::vector<std::uint8_t> TableImage(const calib::LookupTable& t, std::size_t entries) {
    // Two bytes per entry, in the byte order PutU16 gives. entries must not exceed the table's
    // size, since t is indexed without a check.
    std::vector<std::uint8_t> image(2 * entries);
    for (std::size_t i = 0; i < entries; ++i)
        link::PutU16(&image[2 * i], static_cast<std::uint16_t>(t[i]));
    return image;
}

// Joins the given number of pages from page 2 on, where the table starts. Eight pages are 4096
// bytes, the room of a 2048-entry table.
std::vector<std::uint8_t> TablePages(const sim::Simulator& sim, std::size_t pages) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t p = 2; p < 2 + pages; ++p) {
        const auto page = sim.FlashPage(p);
        bytes.insert(bytes.end(), page.begin(), page.end());
    }
    return bytes;
}

TEST(CalibCli, ReadWritesTheHeaderAsACalibrationFile) {
    CliSim sim;
    TempDir dir;
    const std::string path = dir.File("header.dat");
    const auto r = RunCli({"--tcp", sim.Target(), "calib", "read", "-o", path});
    ASSERT_EQ(r.exit, 0) << r.err;
    services::CalibrationHeader header;
    // A value the simulated sensor does not have, so the comparison below fails if loading leaves
    // the field as it was.
    header.hwType = 1;
    calib::LookupTable table{};
    calib::CalibrationFileParts parts;
    std::string reason;
    ASSERT_TRUE(calib::LoadCalibrationParts(path, header, table, parts, &reason)) << reason;
    EXPECT_TRUE(parts.header);
    EXPECT_FALSE(parts.table);  // the sensor does not give its table back
    EXPECT_EQ(header.Pack(), sim.sim.Calibration().Pack());

    // Without -o the same text goes to standard output, byte for byte, with nothing added around
    // it.
    const auto out = RunCli({"--tcp", sim.Target(), "calib", "read"});
    ASSERT_EQ(out.exit, 0) << out.err;
    EXPECT_EQ(out.out, ReadAll(path));
}

TEST(CalibCli, WritesWhatIsAskedForAndReadsTheHeaderBack) {
    const auto header = FileHeader();
    const auto table = FileTable();
    // One run of calib write: the file's text, the options after --yes, and what must have changed
    // in the sensor afterwards.
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> options;
        bool header;
        std::size_t tableEntries;  // 0: no table written
    };
    const std::string both = calib::CalibrationFileText(header, &table);
    // Without a [HEADER] part a file has 2048 entries, which the simulator's XF-SIZE takes.
    auto longForm = header;
    longForm.xfSize = 2048;
    const std::string full = calib::CalibrationFileText(longForm, &table);
    // Cutting at the section name drops the whole [HEADER] part, XF-SIZE included, so the loader
    // has to fall back on the full length.
    const std::string tableOnly = full.substr(full.find("[XFLASH]"));
    const Case cases[] = {
        {"header", both, {"--header"}, true, 0},
        // The table in the form of the file's XF-SIZE, as after loading it in the window.
        {"table", both, {"--table"}, false, 1024},
        {"both", both, {"--header", "--table"}, true, 1024},
        {"what the file has", both, {}, true, 1024},
        {"a file with only a table", tableOnly, {}, false, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new simulator for each case, so that pages written by one case cannot pass for the
        // result of the next.
        CliSim sim;
        TempDir dir;
        const std::string path = dir.File("XF-LINEAR.DAT");
        WriteText(path, c.file);
        const auto before = sim.sim.Calibration();
        // Taken before the run, because the pages a case does not write are later compared with
        // this state and not with an assumed fill value.
        const auto pagesBefore = TablePages(sim.sim, 8);
        std::vector<std::string> args{"--tcp", sim.Target(), "calib", "write", path, "--yes"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = RunCli(args);
        ASSERT_EQ(r.exit, 0) << r.err;
        // The header is read back and reported in every case, also when only the table was
        // written.
        EXPECT_NE(r.out.find("calibration header read back: HW-TYPE"), std::string::npos) << r.out;

        auto expected = header;
        // The reserved part is expected to stay as the sensor had it, so it is taken from the
        // state before the write and not from the file's header.
        expected.reserved = before.reserved;
        EXPECT_EQ(sim.sim.Calibration().Pack(), (c.header ? expected : before).Pack());
        // The table's pages hold it, and no page beyond them changed.
        auto pages = pagesBefore;
        // The image replaces only the front of the earlier contents. With 1024 entries it is 2048
        // bytes long, so pages 2 to 5 are expected new and pages 6 to 9 unchanged.
        if (c.tableEntries > 0) {
            const auto image = TableImage(table, c.tableEntries);
            std::copy(image.begin(), image.end(), pages.begin());
        }
        EXPECT_EQ(TablePages(sim.sim, 8), pages);
    }
}

TEST(CalibCli, NothingIsSentWithoutYesOrWithABadFile) {
    TempDir dir;
    const auto table = FileTable();
    const std::string good = dir.File("good.dat");
    WriteText(good, calib::CalibrationFileText(FileHeader(), &table));
    const std::string cut = dir.File("cut.dat");
    // Dropping the last 40 bytes removes the end of the table, so fewer entries remain than
    // XF-SIZE announces.
    WriteText(cut, ReadAll(good).substr(0, ReadAll(good).size() - 40));
    const std::string headerOnly = dir.File("header.dat");
    WriteText(headerOnly, calib::CalibrationFileText(FileHeader()));
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* says;
    };
    // Without --yes the command says what it would write and exits with 2. A file that is cut,
    // missing or without the requested part gives 5, even though --yes is there.
    const Case cases[] = {
        {{good, "--header", "--table"},
         2,
         "would write the calibration header (HW-TYPE 571118, SER-NO 4321"},
        {{good}, 2, "and the lookup table of"},
        {{cut, "--yes"}, 5, "not a valid calibration file"},
        {{headerOnly, "--table", "--yes"}, 5, "no lookup table to write"},
        {{dir.File("missing.dat"), "--yes"}, 5, "cannot be opened"},
    };
    // One simulator serves all the cases, so the two counts at the end cover every run: the
    // refusals come before a connection is even opened.
    CliSim sim;
    for (const Case& c : cases) {
        std::vector<std::string> args{"--tcp", sim.Target(), "calib", "write"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = RunCli(args);
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(r.exit, c.exit);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(sim.sim.OrdersReceived(), 0u);
    EXPECT_EQ(sim.sim.Connections(), 0);
}

// A step the sensor refuses, and one it cannot answer because it closed the connection.
TEST(CalibCli, AFailedStepIsNamedAndNoPageIsWrittenUnerased) {
    // closes selects how the step fails: the sensor answers with an error (exit code 4), or it
    // drops the connection (exit code 3).
    struct Case {
        int order;
        const char* option;
        const char* step;
        bool closes = false;
    };
    const Case cases[] = {
        {180, "--header", "First failed step: Erase XFLASH-PAGE1"},
        {182, "--table", "First failed step: Write XFLASH Addr=0x1200"},
        {182, "--table",
         "closed by the sensor (XFLASH-ERROR! First failed step: Write XFLASH "
         "Addr=0x1300)",
         true},
    };
    TempDir dir;
    const auto table = FileTable();
    const std::string path = dir.File("XF-LINEAR.DAT");
    WriteText(path, calib::CalibrationFileText(FileHeader(), &table));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        sim::Options options;
        if (c.closes) {
            options.dropAfter = 1;  // the first block of the table is written, then it is gone
            options.dropOrder = c.order;
        } else {
            // With a count of 1 only the first matching order is refused. For 182 that is the
            // first table page, which is why the step named is the one at 0x1200.
            options.fault.kind = sim::FaultKind::Error;
            options.fault.order = c.order;
            options.fault.count = 1;
        }
        CliSim sim(options);
        const auto r = RunCli({"--tcp", sim.Target(), "calib", "write", path, c.option, "--yes"});
        EXPECT_EQ(r.exit, c.closes ? 3 : 4);
        EXPECT_NE(r.err.find(c.step), std::string::npos) << r.err;
        if (c.order == 180) {
            EXPECT_FALSE(Sent(sim.sim, 23));  // no header after a failed erase
        }
    }
}

TEST(CalibCli, HardwareInfoFileAsTheWindowWritesIt) {
    CliSim sim;
    auto ram = sim.sim.Ram();
    // A teach value chosen by the test shows that the file carries what was read from the sensor
    // and not a default.
    ram[params::kTeachValue] = 2345;
    sim.sim.SetRam(ram);
    TempDir dir;
    const std::string path = dir.File("HardwareInfoFile.ini");
    // A copy of the program with a service file beside it, which names the access word.
    const QString program = QString::fromStdString(dir.File("kvor-cli"));
    // The service file is looked up beside the program, so the program itself has to be in the
    // temporary directory. QFile::copy also copies the permissions, which keeps the copy
    // executable.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVOR_CLI_PROGRAM), program));
    {
        std::ofstream service(dir.File("MX-Scope-Service.ini"), std::ios::binary);
        service << "[HARDWARE INFO]\r\nACCESS WORD = 0x1234\r\n";
    }
    const auto r = RunCli({"--tcp", sim.Target(), "hwinfo", "-o", path}, 60000, {}, program);
    ASSERT_EQ(r.exit, 0) << r.err;

    // What the window writes from the same records.
    core::System sys;
    // The simulator was started with default options, so a default Identity has the same firmware
    // text and serial number.
    sys.fw.firmwareText = sim::Identity{}.firmwareText;
    sys.params = ram;
    sys.calib = sim.sim.Calibration();
    std::uint8_t data[calib::kHardwareDataSize];
    // Each byte keeps the low 8 bits of the sum. With the default serial number 1234 the first
    // bytes are 210, 247 and 28 (284 - 256).
    for (std::size_t i = 0; i < sizeof data; ++i)  // the simulated board's data
        data[i] = static_cast<std::uint8_t>(i * 37 + sim::Identity{}.serial);
    const std::string expected = dir.File("expected.ini");
    ASSERT_TRUE(calib::WriteHardwareInfoToFile(sys, data, expected));
    EXPECT_EQ(ReadAll(path), ReadAll(expected));

    // The access word as the window takes it: from the service file beside the program.
    const auto orders = sim.sim.ReceivedOrders();
    // The access word travels as the parameter of order 194, so the simulator's log shows which
    // word the program used.
    const auto hw =
        std::find_if(orders.begin(), orders.end(), [](const auto& o) { return o.order == 194; });
    ASSERT_NE(hw, orders.end());
    EXPECT_EQ(hw->parameter, 0x1234);
}

TEST(CalibCli, AnUnwritableOutputIsAFileError) {
    CliSim sim;
    TempDir dir;
    // The parent folder does not exist, so opening the file fails for both commands although the
    // sensor answers normally.
    const std::string path = dir.File("no-such-folder/out");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"calib", "read", "-o", path}, {"hwinfo", "-o", path}}) {
        std::vector<std::string> args{"--tcp", sim.Target()};
        args.insert(args.end(), command.begin(), command.end());
        const auto r = RunCli(args);
        EXPECT_EQ(r.exit, 5) << command.front();
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    }
}

// No sensor is given here: the help has to come without a connection and with exit code 0.
TEST(CalibCli, EachCommandHasItsHelp) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"calib", "read"}, {"calib", "write"}, {"hwinfo"}}) {
        std::vector<std::string> args = command;
        args.push_back("--help");
        const auto r = RunCli(args);
        EXPECT_EQ(r.exit, 0);
        const std::string name = command.size() == 2 ? command[0] + " " + command[1] : command[0];
        // rfind with position 0 tests only the start of the text. The space after the name makes
        // sure the whole command name is matched.
        EXPECT_EQ(r.out.rfind("Usage: kvor-cli [options] " + name + " ", 0), 0u) << r.out;
    }
}

}  // namespace
}  // namespace kvor::test

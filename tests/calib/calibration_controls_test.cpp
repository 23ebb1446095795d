// The calibration page's operations against a scripted sensor: what goes on the wire, what
// the fields and the status line show, and what the records hold afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/Startup.h"
#include "calib/CalibrationControls.h"
#include "calib/HardwareInfoControls.h"
#include "connection/Connect.h"
#include "connection/ConnectionControls.h"
#include "core/Ini.h"
#include "measure/Acquisition.h"
#include "measure/ParameterCallbacks.h"
#include "params/Transfer.h"
#include "recorder/Recording.h"
#include "services/Xflash.h"
#include "support/CoreFixture.h"
#include "support/TempDir.h"

namespace kvor::calib {
namespace {

using core::Ctl;
using link::Event;
using test::Bytes;

// A request carries its order in byte 1 and its parameter in bytes 2 and 3, low byte first, so
// 0x00 0x11 reads as 0x1100. The request must hold at least four bytes, as nothing here checks its
// length.
std::uint16_t Parameter(const Bytes& request) { return request[2] | (request[3] << 8); }

// Fixture in which a scripted responder stands in for the sensor on both channels. In these tests
// order 180 erases a page, 182 writes a table block, 23 writes the header, 24 reads it, 19
// switches the linearisation and 194 fetches the hardware data. A test steers the answers through
// `failing`, `hardwareData` and the members of `sensor`, then compares the recorded requests with
// what the fields and records show.
class CalibrationControlsTest : public test::CoreFixture {
  protected:
    CalibrationControlsTest() {
        // The flash orders answer with their order and parameter, as the sensor does.
        for (int order : {19, 23, 180, 182}) sensor.overrides[order] = {};
        // Both channels get the same responder, so a test behaves alike whichever is open. It
        // captures `this` and looks the members up on each request, so a test may change `failing`
        // or `hardwareData` between two requests, or from a pump callback, and the next answer
        // follows.
        for (test::FakeChannel* ch : {&host.serial, &host.tcp})
            ch->responder = [this](const Bytes& r) {
                const int order = r[1];
                // Silence is checked before everything else, so a failing request stays unanswered
                // even if its order has an override. `sensor.silentOrders` mutes an order for all
                // parameters, `failing` mutes one pair, such as the erase of page 0x1300 alone.
                if (sensor.Silent(order) || failing.count({order, Parameter(r)})) return Bytes{};
                if (order == 194) return test::Frame(194, Parameter(r), hardwareData);
                // Only an empty override is answered here, with a bare frame that echoes order and
                // parameter. A filled one, like the 48 bytes for order 8 in the running-loop test,
                // goes on to `sensor.Answer`.
                if (sensor.overrides.count(order) && sensor.overrides[order].empty())
                    return test::Frame(static_cast<std::uint8_t>(order), Parameter(r));
                return sensor.Answer(r);
            };
        Open(core::kCommTcp);
        sys.programDir = dir.Path().string();
        // The settings path lies in the temporary directory because the access word is looked up
        // in a service file beside it. A file on the developer's machine can therefore not
        // influence the hardware info tests.
        sys.settingsPath = dir.File("MX-Scope.ini");
    }

    // Fields as a user leaves them in the service view.
    void FillFields(double slope) {
        // Only the slope varies between tests, since it is the value that gets converted: it is
        // stored as a fixed-point number with 14 binary places, so 10.5 becomes 10.5 * 16384 =
        // 172032.
        ui.ctl[Ctl::CalSerialNo].i = 815;
        ui.ctl[Ctl::CalHwType].i = 571118;
        ui.ctl[Ctl::CalOffset].d = 70000;
        ui.ctl[Ctl::CalSlope].d = slope;
        ui.ctl[Ctl::CalRange].d = 50000;
        ui.ctl[Ctl::CalDivisor].i = 3;
        ui.ctl[Ctl::CalSize].i = 1024;
    }
    void Options(bool header, bool lookup) {
        ui.ctl[Ctl::CalHeaderOption].i = header;
        ui.ctl[Ctl::CalLookupOption].i = lookup;
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        test::WriteBytes(path, text);
        return path;
    }
    std::vector<std::pair<int, std::uint16_t>> Requests() {
        std::vector<std::pair<int, std::uint16_t>> out;
        for (const Bytes& r : Wire().requests) out.emplace_back(r[1], Parameter(r));
        return out;
    }

    // A table of 1024 entries loaded from a file, ready to be written.
    void LoadedTable() {
        // Each entry equals its index. The size goes into the record and into the field alike,
        // because `WriteLookupTable` called directly works from `sys.calib`, while the Write
        // button starts from what the fields show.
        for (std::size_t i = 0; i < sys.lookupTable.size(); ++i)
            sys.lookupTable[i] = static_cast<std::int16_t>(i);
        sys.calibrationFileLoaded = true;
        sys.calib.xfSize = 1024;
        ui.ctl[Ctl::CalSize].i = 1024;
    }
    // Parameter words of the requests with the given order, in the order sent.
    std::vector<std::uint16_t> Sent(int order) {
        std::vector<std::uint16_t> out;
        for (const auto& [o, parameter] : Requests())
            if (o == order) out.push_back(parameter);
        return out;
    }

    test::TempDir dir;
    Bytes hardwareData = Bytes(512, 0);
    std::set<std::pair<int, std::uint16_t>> failing;  // (order, parameter) left unanswered
};

// Pages of a 1024-entry table. A page holds 256 entries of 16 bits, that is 512 bytes, and page
// addresses step by 0x100, so the step counts entries and not bytes. The header lives in the page
// before, 0x1100.
const std::vector<std::uint16_t> kTablePages = {0x1200, 0x1300, 0x1400, 0x1500};

// Counts downwards, one entry per line, so that a table also runs into negative values:
// `TableText(1024, 500)` starts at 500 and ends at 500 - 1023 = -523.
std::string TableText(int n, int first) {
    std::string t;
    for (int i = 0; i < n; ++i) t += std::to_string(first - i) + "\n";
    return t;
}

TEST_F(CalibrationControlsTest, BlockWriteChecksTheAddressAndCutsTo512Bytes) {
    const Bytes block(600, 0x5A);
    // The two refused addresses lie just outside the accepted range, and 0x1FFF further down is
    // its last good one. A refusal returns -2 before anything is sent and shows on the status line
    // only; `sys.status` stays empty.
    EXPECT_EQ(services::WriteXflashBlock(ctx, 0x0FFF, block.data(), block.size()), -2);
    EXPECT_EQ(services::WriteXflashBlock(ctx, 0x2000, block.data(), block.size()), -2);
    EXPECT_TRUE(Wire().requests.empty());
    EXPECT_EQ(ui.statusLine, "XFLASH write-error -2:address out of range!");
    EXPECT_EQ(sys.status.View(), "");

    EXPECT_EQ(services::WriteXflashBlock(ctx, 0x1FFF, block.data(), block.size()), 1);
    ASSERT_EQ(Wire().requests.size(), 1u);
    // 8 bytes of frame header plus 512 of data: the last 88 of the 600 bytes given are dropped,
    // and the call still counts as a success.
    EXPECT_EQ(Wire().requests[0].size(), 520u);
    EXPECT_EQ(ui.statusLine, "Write XFLASH OK Addr=0x1fff");

    sensor.silentOrders = {182};
    EXPECT_EQ(services::WriteXflashBlock(ctx, 0x1200, block.data(), 4), -1);
    EXPECT_EQ(ui.statusLine, "Write XFLASH Error Addr=0x1200");
}

TEST_F(CalibrationControlsTest, TableWriteErasesEveryPageBeforeWritingIt) {
    calib::LookupTable table;
    // The values run from -3000 to 11329, so both bytes of an entry carry information and a
    // swapped byte order or a lost sign would show up in the comparison below.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<std::int16_t>(i * 7 - 3000);
    struct Case {
        std::uint16_t xfSize;
        std::size_t pages;
    };
    // 2048 entries need 8 pages and 1024 need 4. The size 1500 matches neither and is written as 4
    // pages, not rounded up to the 6 it would fill.
    for (const Case& k : {Case{2048, 8}, Case{1024, 4}, Case{1500, 4}}) {
        SCOPED_TRACE(k.xfSize);
        Wire().requests.clear();
        sys.calib.xfSize = k.xfSize;
        const double start = pump.now;
        services::WriteLookupTable(ctx, table);

        std::vector<std::pair<int, std::uint16_t>> expected;
        // All erases come first, then all writes, each group in rising page order. Two loops build
        // the expectation for that reason; merging them would describe an erase-write-erase-write
        // sequence.
        for (std::size_t p = 0; p < k.pages; ++p) expected.emplace_back(180, 0x1200 + 0x100 * p);
        for (std::size_t p = 0; p < k.pages; ++p) expected.emplace_back(182, 0x1200 + 0x100 * p);
        EXPECT_EQ(Requests(), expected);
        // Each of the 2 * pages orders is followed by a pause of at least 0.1 s on the pump's
        // clock, 1.6 s for 8 pages. The 1e-9 absorbs rounding in the summed times.
        EXPECT_GE(pump.now - start, 2 * k.pages * 0.1 - 1e-9);
        // Each block carries its 256 entries, little-endian.
        for (std::size_t p = 0; p < k.pages; ++p) {
            // The writes follow the erases in the request list, so block p sits at index pages +
            // p. First and last entry are checked: entry 255 occupies bytes 518 and 519, the end
            // of the 520-byte frame.
            const Bytes& r = Wire().requests[k.pages + p];
            ASSERT_EQ(r.size(), 520u);
            for (std::size_t e : {std::size_t{0}, std::size_t{255}}) {
                // The cast to unsigned comes before the shift so that a negative entry is compared
                // as its 16-bit pattern: -3000 is 0xF448, sent as 0x48 and then 0xF4.
                const auto v = static_cast<std::uint16_t>(table[p * 256 + e]);
                EXPECT_EQ(r[8 + 2 * e], v & 0xFF);
                EXPECT_EQ(r[9 + 2 * e], v >> 8);
            }
        }
        EXPECT_EQ(ui.statusLine,
                  k.pages == 8 ? "Write XFLASH OK Addr=0x1900" : "Write XFLASH OK Addr=0x1500");
    }
}

TEST_F(CalibrationControlsTest, ATableWriteNeverWritesAnUnerasedPageAndEndsWithItsFirstFailure) {
    LoadedTable();
    // `failing` lists the requests left unanswered, `written` the pages for which a write must
    // still go out, and `end` the text that remains once the whole sequence is over.
    struct Case {
        std::set<std::pair<int, std::uint16_t>> failing;
        std::vector<std::uint16_t> written;
        std::string end;
    };
    const std::string failed = services::kTextFlashFailed;
    // A failure does not end the sequence. The page whose erase failed is left out of the writes,
    // the other pages go on, and the first failure is the one reported even though later orders
    // succeed.
    const Case cases[] = {
        {{}, kTablePages, "Write XFLASH OK Addr=0x1500"},
        {{{180, 0x1300}}, {0x1200, 0x1400, 0x1500}, failed + "Erase XFLASH-PAGE3"},
        {{{182, 0x1300}}, kTablePages, failed + "Write XFLASH Addr=0x1300"},
        // The erases come first, so an erase is the first failure here.
        {{{182, 0x1200}, {180, 0x1500}}, {0x1200, 0x1300, 0x1400}, failed + "Erase XFLASH-PAGE5"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.end);
        Wire().requests.clear();
        failing = k.failing;
        ui.red = false;
        const int result = services::WriteLookupTable(ctx, sys.lookupTable);
        EXPECT_EQ(Sent(180), kTablePages);
        EXPECT_EQ(Sent(182), k.written);
        EXPECT_EQ(ui.statusLine, k.end);
        EXPECT_EQ(sys.status.View(), k.end);
        EXPECT_EQ(ui.red, !k.failing.empty());
        // A failure is logged as one line, the same text as on the status line, and a success logs
        // nothing. The log is cleared after the check because the comparison is for the whole text
        // and the next case would otherwise see this one's line.
        EXPECT_EQ(ui.log, k.failing.empty() ? "" : k.end + "\n");
        ui.log.clear();
        EXPECT_EQ(result, k.failing.empty() ? 1 : -1);
        // The flag that keeps other operations off the sensor must be down again after a failure
        // too, or later clicks would be refused as busy.
        EXPECT_FALSE(sys.run.flashSequence);
    }
}

TEST_F(CalibrationControlsTest, AHeaderUpdateNeverWritesAfterAFailedEraseAndSaysWhatFailed) {
    LoadedTable();
    FillFields(10.0);
    struct Case {
        std::set<std::pair<int, std::uint16_t>> failing;
        std::vector<int> sent;
        std::string end;
    };
    const std::string failed = services::kTextFlashFailed;
    // With only one page involved, a failed erase ends the update at once: order 23 is not sent,
    // in contrast to the table, where the remaining pages are still handled.
    const Case cases[] = {
        {{}, {180, 23}, "WRITE calibration-data to XFLASH ... -> Ok!"},
        {{{180, 0x1100}}, {180}, failed + "Erase XFLASH-PAGE1"},
        {{{23, 0x1100}}, {180, 23}, failed + "WRITE calibration-data to XFLASH"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.end);
        Wire().requests.clear();
        failing = k.failing;
        ui.red = false;
        EXPECT_EQ(services::UpdateCalibrationHeader(ctx), k.failing.empty() ? 1 : -1);
        EXPECT_EQ(SentOrders(), k.sent);
        EXPECT_EQ(ui.statusLine, k.end);
        EXPECT_EQ(ui.red, !k.failing.empty());

        // The Write button with both options: after a failed header the table waits.
        Wire().requests.clear();
        Options(true, true);
        CC_WriteXFLASH(ctx, Event::Commit);
        // Five erases are the header page plus four table pages; a single one means that the
        // sequence stopped with the header. The table option then stays on, so the next Write
        // tries the table again.
        EXPECT_EQ(Sent(180).size(), k.failing.empty() ? 5u : 1u);
        EXPECT_EQ(ui.ctl[Ctl::CalLookupOption].i, k.failing.empty() ? 0 : 1);
        EXPECT_EQ(ui.statusLine, k.failing.empty() ? "Write XFLASH OK Addr=0x1500" : k.end);
    }
    // The next attempt's left click takes the red away.
    CC_WriteXFLASH(ctx, Event::LeftClick);
    EXPECT_FALSE(ui.red);
}

TEST_F(CalibrationControlsTest, NothingElseTalksToTheSensorWhileATableIsWritten) {
    LoadedTable();
    Options(false, true);
    // Each is refused with the busy text, RESET too: no request is left for a later loop.
    const std::pair<const char*, link::Callback> cases[] = {
        {"RUN", measure::CC_BTNRun},
        {"VIDEO", measure::CC_BTNVideo},
        {"SEND", params::CC_BTNSend},
        {"GET", params::CC_BTNGet},
        {"TEACH", measure::CC_ButtonTeach},
        {"RESET", measure::CC_ButtonReset},
        {"second Write", CC_WriteXFLASH},
        {"Read XFLASH", CC_ReadXFLASH},
        {"linearisation", CC_BINSWspicalibration},
        {"CONNECT", connection::CC_CBTNTryToConnect},
        {"DISCONNECT", connection::CC_CBTNDisconnect},
        {"START record", recorder::CC_CBTNStartRecord},
        {"hardware info file", CC_CBTNGenerateHWInfoFile},
        {"baud-rate change", connection::CC_CBTNChangeBaudRate},
    };
    for (const auto& [name, callback] : cases) {
        SCOPED_TRACE(name);
        Wire().requests.clear();
        // The count of channel calls is compared after the write, which catches a CONNECT,
        // DISCONNECT or baud-rate change that touches the channel without sending a request.
        const auto channelCalls = host.calls;
        // A table write switches this option off, so it is set again for every case; otherwise the
        // second case would have nothing to write.
        ui.ctl[Ctl::CalLookupOption].i = 1;
        std::string shown;
        // Clicked in the pause after the first erase.
        pump.At(pump.now + 0.05, [&, callback = callback] {
            ASSERT_TRUE(sys.run.flashSequence);
            callback(ctx, Event::Commit);
            shown = ui.statusLine;
        });
        CC_WriteXFLASH(ctx, Event::Commit);

        EXPECT_EQ(SentOrders(), (std::vector<int>{180, 180, 180, 180, 182, 182, 182, 182}));
        EXPECT_EQ(Sent(182), kTablePages);
        EXPECT_EQ(ui.statusLine, "Write XFLASH OK Addr=0x1500");
        EXPECT_EQ(host.calls, channelCalls);
        EXPECT_TRUE(host.tcpConnected);
        EXPECT_EQ(shown, link::kTextBusy);
        // RESET is otherwise a candidate for being carried out later by a loop. A request left
        // standing here would reset the sensor at some point after the write, although the user
        // was told it was busy.
        EXPECT_EQ(sys.run.resetRequest, 0);
    }
}

TEST_F(CalibrationControlsTest, ClosingTheWindowLetsAFlashSequenceFinishThenStops) {
    LoadedTable();
    FillFields(10.5);
    Options(true, true);
    // Called after the write, this takes the record as it then stands and pins the slope to
    // 172032, which is 10.5 * 16384. Had the refused second Write been taken over, the slope would
    // be 327680 for 20.0 and the comparison would fail.
    const auto header = [&] {
        services::CalibrationHeader h = sys.calib;
        h.umSlope = 172032;
        return h;
    };
    // At 0.05 s the header page is erased but not yet written. Stopping at this point would leave
    // the sensor without a header, so the close request is only remembered and `stopRequest` stays
    // 0 until order 23 is through.
    pump.At(0.05, [&] {
        app::CloseRequest(ctx);
        EXPECT_EQ(sys.run.stopRequest, 0);
        // A second Write with other fields is refused and changes nothing.
        FillFields(20.0);
        CC_WriteXFLASH(ctx, Event::Commit);
        EXPECT_EQ(ui.statusLine, link::kTextBusy);
    });
    CC_WriteXFLASH(ctx, Event::Commit);
    EXPECT_EQ(SentOrders(), (std::vector<int>{180, 23}));
    EXPECT_EQ(sys.calib.umSlope, 172032u);
    const auto packed = header().Pack();
    const Bytes& write = Wire().requests[1];
    EXPECT_EQ(Bytes(write.begin() + 8, write.end()), Bytes(packed.begin(), packed.end()));
    EXPECT_EQ(ui.statusLine, "WRITE calibration-data to XFLASH ... -> Ok!");
    // The stop comes once the header is written; the table part is then not started.
    EXPECT_EQ(sys.run.stopRequest, 1);
    EXPECT_EQ(sys.run.runState, 1);
    EXPECT_FALSE(sys.run.closeDeferred);
}

TEST_F(CalibrationControlsTest, HeaderWriteTakesTheFieldsAndWritesPage1AtOnceWhenIdle) {
    // `reserved` has no field in the window. It must survive the transfer from the fields, as the
    // header is written as a whole and would otherwise overwrite the sensor's value.
    sys.calib.reserved = 77;
    FillFields(10.5);
    Options(true, false);
    CC_WriteXFLASH(ctx, Event::Commit);

    EXPECT_EQ(sys.calib.umSlope, 172032u);
    EXPECT_DOUBLE_EQ(sys.slopeUmPerPixel, 10.5);
    EXPECT_EQ(sys.calib.serialNo, 815);
    EXPECT_EQ(sys.calib.hwType, 571118);
    EXPECT_EQ(sys.calib.xfSize, 1024);
    EXPECT_EQ(sys.calib.reserved, 77);
    EXPECT_EQ(Requests(),
              (std::vector<std::pair<int, std::uint16_t>>{{180, 0x1100}, {23, 0x1100}}));
    const Bytes& write = Wire().requests[1];
    const auto packed = sys.calib.Pack();
    EXPECT_EQ(Bytes(write.begin() + 8, write.end()), Bytes(packed.begin(), packed.end()));
    EXPECT_EQ(ui.statusLine, "WRITE calibration-data to XFLASH ... -> Ok!");
    EXPECT_EQ(sys.run.writeCalibrationRequest, 0);
}

TEST_F(CalibrationControlsTest, HeaderWriteDuringAcquisitionIsLeftToTheLoop) {
    sys.run.runState = 0;
    sys.run.loopActive = true;
    // A `runState` of 0 means running and 1 means stopped. With a loop active, the click takes
    // over the fields and sets a request flag but sends nothing, since the loop is the one talking
    // to the sensor. 12.25 * 16384 gives the 200704 expected below.
    sys.run.loopKind = measure::kLoopRun;
    FillFields(12.25);
    Options(true, false);
    CC_WriteXFLASH(ctx, Event::Commit);
    EXPECT_TRUE(Wire().requests.empty());
    EXPECT_EQ(sys.run.writeCalibrationRequest, 1);
    EXPECT_EQ(sys.calib.umSlope, 200704u);  // taken now, written by the loop
}

TEST_F(CalibrationControlsTest, ARunningLoopWritesTheHeaderBetweenTwoPolls) {
    sensor.overrides[8] = test::Frame(8, 0, Bytes(48, 0));
    FillFields(10.5);
    Options(true, false);
    // Clicked while RUN polls; RUN stopped a little later.
    pump.At(0.05, [this] {
        CC_WriteXFLASH(ctx, Event::Commit);
        EXPECT_EQ(sys.run.writeCalibrationRequest, 1);
        const auto sent = SentOrders();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 180), 0);
    });
    pump.At(0.5, [this] { sys.run.runState = 1; });
    measure::CC_BTNRun(ctx, Event::Commit);
    const auto sent = SentOrders();
    std::vector<int> flash;
    // Order 8 is the poll and its number of repetitions depends on timing, so it is filtered out;
    // what remains must be exactly one erase followed by one header write.
    for (int order : sent)
        if (order != 8) flash.push_back(order);
    EXPECT_EQ(flash, (std::vector<int>{180, 23}));
    EXPECT_EQ(sys.run.writeCalibrationRequest, 0);
    const Bytes& write = Wire().requests[std::find(sent.begin(), sent.end(), 23) - sent.begin()];
    // Offset 8 skips the frame header and 12 is where the slope lies in the packed header. 172032
    // is 0x0002A000, so the low byte is 0x00 and the third byte 0x02.
    EXPECT_EQ(write[8 + 12], 172032 & 0xFF);
    EXPECT_EQ(write[8 + 14], 172032 >> 16);
}

TEST_F(CalibrationControlsTest, TableWriteNeedsALoadedFileButTheHeaderPartStillRuns) {
    FillFields(10.0);
    Options(true, true);
    CC_WriteXFLASH(ctx, Event::Commit);
    // The fixture starts with no file loaded. The message concerns the table part alone: the
    // header is still written, and the table option stays on for a Write after a file has been
    // chosen.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], std::make_pair(std::string("Info"),
                                             std::string("No valid calibration file selected!")));
    EXPECT_EQ(SentOrders(), (std::vector<int>{180, 23}));
    EXPECT_EQ(ui.ctl[Ctl::CalLookupOption].i, 1);
}

TEST_F(CalibrationControlsTest, ALoadedFileIsWrittenAndTheTableOptionSwitchedOff) {
    ui.chosenFile = WriteFile("XF-LINEAR.DAT",
                              "[HEADER]\nHW-TYPE\t571116\nSER-NO\t42\nUM-OFFSET\t35000\n"
                              "UM-SLOPE\t12.5\nUM-RANGE\t40000\nXF-DIVISOR\t1\nXF-SIZE\t1024\n"
                              "[XFLASH]\n" +
                                  TableText(1024, 500));
    ui.statusLine = "Calibration file not loaded: the table ends after 3 of 2048 entries";
    CC_PICBTNcalibfile(ctx, Event::Commit);
    ASSERT_TRUE(sys.calibrationFileLoaded);
    EXPECT_EQ(ui.ctl[Ctl::CalFile].text, ui.chosenFile);
    EXPECT_EQ(ui.statusLine, "Calibration file loaded: " + ui.chosenFile);  // not the last refusal
    EXPECT_EQ(ui.ctl[Ctl::CalSerialNo].i, 42);
    EXPECT_EQ(ui.ctl[Ctl::CalSize].i, 1024);
    EXPECT_DOUBLE_EQ(ui.ctl[Ctl::CalSlope].d, 12.5);
    EXPECT_DOUBLE_EQ(sys.slopeUmPerPixel, 10.0);  // takes the field's value when written
    EXPECT_EQ(sys.lookupTable[1023], 500 - 1023);

    // The table only; some requests fail, the option goes off all the same.
    Options(false, true);
    // With every block write unanswered, all eight orders still go out and the first failed
    // address is shown. The option is switched off even so, and since the header option is off
    // too, Write ends up dimmed.
    sensor.silentOrders = {182};
    CC_WriteXFLASH(ctx, Event::Commit);
    EXPECT_EQ(SentOrders(), (std::vector<int>{180, 180, 180, 180, 182, 182, 182, 182}));
    EXPECT_EQ(ui.ctl[Ctl::CalLookupOption].i, 0);
    EXPECT_TRUE(ui.ctl[Ctl::CalWrite].dimmed);
    EXPECT_EQ(ui.statusLine, std::string(services::kTextFlashFailed) + "Write XFLASH Addr=0x1200");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CalibrationControlsTest, TableWriteInsideARunningLoopStopsItAndSendsNothing) {
    sys.calibrationFileLoaded = true;
    sys.run.runState = 0;
    // Unlike the header, a table is not handed to the running loop. The click stops the loop and
    // is refused as busy; the option stays on, so the user can press Write again once the loop has
    // ended.
    sys.run.loopActive = true;
    Options(false, true);
    CC_WriteXFLASH(ctx, Event::Commit);
    EXPECT_TRUE(Wire().requests.empty());
    EXPECT_EQ(sys.run.runState, 1);
    EXPECT_EQ(ui.ctl[Ctl::CalLookupOption].i, 1);
    EXPECT_EQ(ui.statusLine, link::kTextBusy);
}

TEST_F(CalibrationControlsTest, AFailedOrCancelledLoadKeepsTheFieldsAndClearsTheFlag) {
    sys.calibrationFileLoaded = true;
    ui.ctl[Ctl::CalSerialNo].i = 99;
    const auto before = sys.calib.Pack();
    // The empty name is a cancelled dialog. The second file has a valid header for 2048 entries
    // but only three table values, so it shows that header values are not taken over when the
    // table behind them is refused.
    for (const std::string& chosen :
         {std::string(), WriteFile("bad.dat",
                                   "[HEADER]\nA\t1\nB\t2\nC\t3\nD\t4.0\nE\t5\nF\t6\nG\t"
                                   "2048\n[XFLASH]\n1 2 3\n")}) {
        ui.chosenFile = chosen;
        CC_PICBTNcalibfile(ctx, Event::Commit);
        EXPECT_FALSE(sys.calibrationFileLoaded);
        EXPECT_EQ(ui.ctl[Ctl::CalFile].text, kNoCalibrationFile);
        EXPECT_EQ(ui.ctl[Ctl::CalSerialNo].i, 99);
        EXPECT_EQ(sys.calib.Pack(), before);
    }
    // The status line says what is wrong with the file.
    EXPECT_EQ(ui.statusLine, "Calibration file not loaded: the table ends after 3 of 2048 entries");
    // Other events do not open the dialog.
    CC_PICBTNcalibfile(ctx, Event::LeftClick);
    EXPECT_EQ(ui.fileDialogs.size(), 2u);
}

TEST_F(CalibrationControlsTest, ReadXflashFillsTheFieldsOnlyWhenTheReadSucceeds) {
    sys.run.runState = 0;
    // The left click comes before the commit and only stops the measurement; the read itself is
    // sent on Commit.
    CC_ReadXFLASH(ctx, Event::LeftClick);
    EXPECT_EQ(sys.run.runState, 1);
    EXPECT_TRUE(Wire().requests.empty());

    sensor.silentOrders = {24};
    const auto before = sys.calib.Pack();
    CC_ReadXFLASH(ctx, Event::Commit);
    EXPECT_EQ(sys.calib.Pack(), before);
    EXPECT_DOUBLE_EQ(sys.slopeUmPerPixel, 10.0);
    // `count` is used because indexing `ui.ctl` would create the entry, and the test wants to see
    // that the failed read did not touch the field at all.
    EXPECT_EQ(ui.ctl.count(Ctl::CalSerialNo), 0u);
    EXPECT_EQ(ui.statusLine, "XFlash-Read-Error:Timeout TCP-Server-error!");

    sensor.silentOrders.clear();
    CC_ReadXFLASH(ctx, Event::Commit);
    EXPECT_EQ(sys.calib.Pack(), sensor.calib.Pack());
    EXPECT_DOUBLE_EQ(sys.slopeUmPerPixel, 12.5);
    EXPECT_DOUBLE_EQ(ui.ctl[Ctl::CalSlope].d, 12.5);
    EXPECT_EQ(ui.ctl[Ctl::CalSerialNo].i, 1234);
    EXPECT_DOUBLE_EQ(ui.ctl[Ctl::CalRange].d, 45000);
    EXPECT_EQ(ui.statusLine, "Read XFLASH-ADDR: 0x1100 ... Bytes OK: 24");
}

TEST_F(CalibrationControlsTest, WriteIsDimmedWhileBothOptionsAreOffAndTheTableOptionStops) {
    Options(false, false);
    CC_RBTHeader(ctx, Event::Commit);
    EXPECT_TRUE(ui.ctl[Ctl::CalWrite].dimmed);
    Options(false, true);
    sys.run.runState = 0;
    // Stopping the measurement is tied to the value change and to the option being on; the dimming
    // of Write is checked after the Commit that follows.
    CC_RBTLookup(ctx, Event::ValueChanged);
    EXPECT_EQ(sys.run.runState, 1);
    CC_RBTLookup(ctx, Event::Commit);
    EXPECT_FALSE(ui.ctl[Ctl::CalWrite].dimmed);
    // Switching the table option off does not touch the run state.
    Options(true, false);
    sys.run.runState = 0;
    CC_RBTLookup(ctx, Event::ValueChanged);
    EXPECT_EQ(sys.run.runState, 0);
}

TEST_F(CalibrationControlsTest, LinearisationSwitchTextsAndView) {
    ShowNormalView(ctx);
    CC_TBOXcalib(ctx, Event::RightDoubleClick);  // sensor class 0: linearisation view
    EXPECT_TRUE(ui.ctl[Ctl::CalLinearisation].visible);
    EXPECT_FALSE(ui.ctl[Ctl::CalDescription].visible);

    ui.ctl[Ctl::CalLinearisation].i = 1;
    // The value change only announces the switching; the order goes out on Commit, with the switch
    // position as its parameter. The view leaves the linearisation switch only after a confirmed
    // deactivation, so a failed one can be repeated at once.
    CC_BINSWspicalibration(ctx, Event::ValueChanged);
    EXPECT_EQ(ui.statusLine, "Activate spi-linearisation ...");
    CC_BINSWspicalibration(ctx, Event::Commit);
    EXPECT_EQ(Requests().back(), std::make_pair(19, std::uint16_t{1}));
    EXPECT_EQ(ui.statusLine, "Activate spi-linearisation -> Ok!");
    EXPECT_TRUE(ui.ctl[Ctl::CalLinearisation].visible);

    ui.ctl[Ctl::CalLinearisation].i = 0;
    CC_BINSWspicalibration(ctx, Event::ValueChanged);
    EXPECT_EQ(ui.statusLine, "Deactivate spi-linearisation ...");
    sensor.silentOrders = {19};
    CC_BINSWspicalibration(ctx, Event::Commit);
    EXPECT_TRUE(ui.ctl[Ctl::CalLinearisation].visible);  // failed: stays
    sensor.silentOrders.clear();
    CC_BINSWspicalibration(ctx, Event::Commit);
    EXPECT_EQ(Requests().back(), std::make_pair(19, std::uint16_t{0}));
    EXPECT_FALSE(ui.ctl[Ctl::CalLinearisation].visible);
    EXPECT_TRUE(ui.ctl[Ctl::CalDescription].visible);
    EXPECT_TRUE(sys.serviceView);  // the caption's next double click leads to normal
}

TEST_F(CalibrationControlsTest, CaptionDoubleClickTogglesServiceAndNormalView) {
    struct Expect {
        bool serviceView, description, buttons, switchShown, fieldsDimmed, sendDimmed;
    };
    // Compares the whole visible state after a double click. The braces at the calls follow the
    // order of `Expect`: `{true, false, true, false, false, true}` is the service view, with
    // buttons shown, fields editable and SEND and GET dimmed.
    const auto check = [&](const Expect& e) {
        EXPECT_EQ(sys.serviceView, e.serviceView);
        EXPECT_EQ(ui.ctl[Ctl::CalDescription].visible, e.description);
        for (Ctl ctl : {Ctl::CalRead, Ctl::CalWrite, Ctl::CalHeaderOption, Ctl::CalLookupOption})
            EXPECT_EQ(ui.ctl[ctl].visible, e.buttons);
        EXPECT_EQ(ui.ctl[Ctl::CalLinearisation].visible, e.switchShown);
        for (Ctl ctl : {Ctl::CalSerialNo, Ctl::CalSlope, Ctl::CalFileButton, Ctl::CalHwType})
            EXPECT_EQ(ui.ctl[ctl].dimmed, e.fieldsDimmed);
        EXPECT_EQ(ui.ctl[Ctl::Send].dimmed, e.sendDimmed);
        EXPECT_EQ(ui.ctl[Ctl::Get].dimmed, e.sendDimmed);
    };
    Options(true, false);
    CC_TEXTcalibration(ctx, Event::RightClick);
    EXPECT_FALSE(sys.serviceView);
    CC_TEXTcalibration(ctx, Event::RightDoubleClick);
    check({true, false, true, false, false, true});
    EXPECT_FALSE(ui.ctl[Ctl::CalWrite].dimmed);
    CC_TEXTcalibration(ctx, Event::RightDoubleClick);
    check({false, true, false, false, true, false});

    // Back from the service view, SEND and GET of a locked sensor stay dimmed.
    params::LockSensorControls(ctx, 1);
    CC_TEXTcalibration(ctx, Event::RightDoubleClick);
    CC_TEXTcalibration(ctx, Event::RightDoubleClick);
    EXPECT_TRUE(ui.ctl[Ctl::Send].dimmed);
    EXPECT_TRUE(ui.ctl[Ctl::Get].dimmed);
    params::LockSensorControls(ctx, 0);

    // The description box leads nowhere for sensor classes 2 and up.
    sys.scaling.sensorClass = 2;
    CC_TBOXcalib(ctx, Event::RightDoubleClick);
    check({false, true, false, false, true, false});
    sys.scaling.sensorClass = 1;
    CC_TBOXcalib(ctx, Event::RightDoubleClick);
    EXPECT_TRUE(sys.serviceView);
    EXPECT_TRUE(ui.ctl[Ctl::CalLinearisation].visible);
    CC_TBOXcalib(ctx, Event::RightDoubleClick);
    EXPECT_FALSE(sys.serviceView);
    EXPECT_FALSE(ui.ctl[Ctl::CalLinearisation].visible);
    EXPECT_TRUE(ui.ctl[Ctl::CalDescription].visible);
}

TEST_F(CalibrationControlsTest, HardwareInfoFileCarriesTheDumpAndUsesTheAccessWordSetting) {
    // The dump prints 16-bit words, each with its high byte first: the bytes 34 12 00 AB appear as
    // `1234ab00`. 204800 below is 12.5 * 16384, so the file shows the slope in its readable form.
    hardwareData[0] = 0x34, hardwareData[1] = 0x12, hardwareData[3] = 0xAB;
    sys.calib.umSlope = 204800;
    ui.chosenFile = dir.File("HardwareInfoFile.ini");
    CC_CBTNGenerateHWInfoFile(ctx, Event::Commit);
    EXPECT_EQ(Requests().back(), std::make_pair(194, kDefaultAccessWord));
    EXPECT_EQ(Wire().requests.back().size(), 8u);
    EXPECT_EQ(ui.statusLine, "Transmission [HW-INFO-FILE] successful!");
    core::IniFile ini;
    ASSERT_GE(ini.ReadFromFile(ui.chosenFile), 0);
    std::string dump;
    ASSERT_EQ(ini.GetString("HARDWARE INFO", "DATA", dump, 2048), 1);
    EXPECT_EQ(dump.substr(0, 8), "1234ab00");
    double slope = 0;
    ASSERT_EQ(ini.GetDouble("CALIBDATA", "UM-SLOPE:", slope), 1);
    EXPECT_DOUBLE_EQ(slope, 12.5);

    // The service file beside the settings names the word; a bad value keeps the default.
    struct Case {
        const char* value;
        std::uint16_t word;
    };
    // A long value is read whole, not cut to another number.
    const char* padded = "0x00000000000000000000000000000000000000000000000000000000000001234";
    // 4660 is decimal and equals 0x1234. 70000 does not fit 16 bits and must not be cut to its low
    // part, 4464; `0xZZ` has a prefix but no digits.
    for (const Case& k : {Case{"0x5AA5", 0x5AA5}, Case{"4660", 4660}, Case{"70000", 0},
                          Case{"0xZZ", 0}, Case{padded, 0x1234}}) {
        WriteFile(kServiceFileName,
                  std::string("[HARDWARE INFO]\r\nACCESS WORD = ") + k.value + "\r\n");
        EXPECT_EQ(HardwareDataAccessWord(sys.settingsPath), k.word) << k.value;
    }
}

TEST_F(CalibrationControlsTest, HardwareInfoFileFailureAndCancelWriteNothing) {
    const std::string path = dir.File("HardwareInfoFile.ini");
    // The data is fetched before the file dialog opens, so a sensor that does not answer leads to
    // the error text and no dialog. A cancelled dialog, tested next, still reports the
    // transmission as successful, because the transfer itself was.
    sensor.silentOrders = {194};
    ui.chosenFile = path;
    CC_CBTNGenerateHWInfoFile(ctx, Event::Commit);
    EXPECT_EQ(ui.statusLine, "Transmission error [GENERATE HW-INFO-FILE]!");
    EXPECT_TRUE(ui.fileDialogs.empty());

    sensor.silentOrders.clear();
    ui.chosenFile.clear();
    CC_CBTNGenerateHWInfoFile(ctx, Event::Commit);
    EXPECT_EQ(ui.fileDialogs, std::vector<bool>{true});
    EXPECT_EQ(ui.statusLine, "Transmission [HW-INFO-FILE] successful!");
    EXPECT_FALSE(std::filesystem::exists(path));

    // A file that cannot be written is not reported as a success.
    ui.chosenFile = (dir.Path() / "missing" / "HardwareInfoFile.ini").string();
    CC_CBTNGenerateHWInfoFile(ctx, Event::Commit);
    EXPECT_EQ(ui.statusLine, kHardwareInfoWriteError);
    // Only the beginning of the tooltip is compared, as `rfind` with position 0 finds a match at
    // the start alone. What follows the colon is left open.
    EXPECT_EQ(ui.tooltip.rfind("Cannot write " + ui.chosenFile + ": ", 0), 0u) << ui.tooltip;

    sys.run.runState = 0;
    CC_CBTNGenerateHWInfoFile(ctx, Event::LeftClick);
    EXPECT_EQ(sys.run.runState, 1);
    CC_CBTNGenerateHWInfoFile(ctx, Event::RightClick);
    EXPECT_TRUE(ui.helpBoxShown);
    EXPECT_EQ(
        ui.helpBox.second,
        "GENERATE HARDWARE INFO:\nGenerate a hardware-specific \ninfo-file of sensor settings.");
}

}  // namespace
}  // namespace kvor::calib

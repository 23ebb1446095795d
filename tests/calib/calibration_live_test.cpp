// The calibration page against the simulated sensor over real loopback TCP: header and
// table written into its extended flash and read back, and the linearisation switch.
#include <gtest/gtest.h>

#include <QFile>

#include "calib/CalibrationControls.h"
#include "services/Xflash.h"
#include "sim/Simulator.h"
#include "support/LiveLink.h"

namespace kvor::test {
namespace {

using core::Ctl;
using link::Event;

class LiveCalibration : public LiveTcpTest {};

TEST_F(LiveCalibration, HeaderAndTableReachTheFlashAndReadBack) {
    sys.programDir = live.dir.path().toStdString();

    // A 2048-entry file: entry i is 3 * i - 2000.
    std::string text =
        "[HEADER]\r\nHW-TYPE\t571118\r\nSER-NO\t4711\r\nUM-OFFSET\t70000\r\nUM-SLOPE\t10.5\r\n"
        "UM-RANGE\t50000\r\nXF-DIVISOR\t2\r\nXF-SIZE\t2048\r\n[XFLASH]\r\n";
    // The values run from -2000 to 3 * 2047 - 2000 = 4141, so both signs pass through the file and
    // the flash.
    for (int i = 0; i < 2048; ++i) text += std::to_string(3 * i - 2000) + "\r\n";
    ui.chosenFile = live.dir.filePath(QStringLiteral("XF-LINEAR.DAT")).toStdString();
    {
        // The inner scope closes the file before the page loads it, so no text is left behind in
        // QFile's buffer.
        QFile file(QString::fromStdString(ui.chosenFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    calib::CC_PICBTNcalibfile(ctx, Event::Commit);
    ASSERT_TRUE(sys.calibrationFileLoaded);

    ui.ctl[Ctl::CalHeaderOption].i = 1;
    ui.ctl[Ctl::CalLookupOption].i = 1;
    calib::CC_WriteXFLASH(ctx, Event::Commit);
    EXPECT_EQ(ui.statusLine, "Write XFLASH OK Addr=0x1900");

    const services::CalibrationHeader written = simulator.Calibration();
    EXPECT_EQ(written.Pack(), sys.calib.Pack());
    EXPECT_EQ(written.serialNo, 4711);
    // UM-SLOPE is held in units of 1/16384: 10.5 * 16384 = 172032.
    EXPECT_EQ(written.umSlope, 172032u);
    // 2048 entries of two bytes are 4096 bytes, or eight pages of 512: pages 2 to 9 at 0x1200 to
    // 0x1900, hence the address in the status line. Checking the first, one inner and the last
    // entry of each page shows up swapped pages, whose values would be off by multiples of 256 * 3
    // = 768.
    for (std::size_t page = 2; page <= 9; ++page) {
        const Bytes flash = simulator.FlashPage(page);
        ASSERT_EQ(flash.size(), 512u);
        for (std::size_t e : {std::size_t{0}, std::size_t{131}, std::size_t{255}}) {
            const int entry = static_cast<int>((page - 2) * 256 + e);
            // Low byte first; the cast restores the sign. Entry 131 of page 2 is 3 * 131 - 2000 =
            // -1607.
            const auto value = static_cast<std::int16_t>(flash[2 * e] | (flash[2 * e + 1] << 8));
            EXPECT_EQ(value, 3 * entry - 2000) << "page " << page << " entry " << entry;
        }
    }
    EXPECT_EQ(simulator.FlashPage(10), Bytes(512, 0xFF));  // beyond the table: untouched

    // Read back into cleared fields.
    sys.calib = services::CalibrationHeader{};
    sys.slopeUmPerPixel = 1.0;
    // Values left from loading the file would otherwise satisfy the checks on CalSlope and
    // CalOffset below.
    ui.ctl.clear();
    calib::CC_ReadXFLASH(ctx, Event::Commit);
    EXPECT_EQ(sys.calib.Pack(), written.Pack());
    EXPECT_DOUBLE_EQ(sys.slopeUmPerPixel, 10.5);
    EXPECT_DOUBLE_EQ(ui.ctl[Ctl::CalSlope].d, 10.5);
    EXPECT_DOUBLE_EQ(ui.ctl[Ctl::CalOffset].d, 70000);

    // The linearisation switch reaches the sensor.
    ui.ctl[Ctl::CalLinearisation].i = 1;
    calib::CC_BINSWspicalibration(ctx, Event::Commit);
    EXPECT_TRUE(simulator.Linearisation());
    ui.ctl[Ctl::CalLinearisation].i = 0;
    calib::CC_BINSWspicalibration(ctx, Event::Commit);
    EXPECT_FALSE(simulator.Linearisation());
}

TEST_F(LiveCalibration, APageWhoseEraseFailedIsNotWrittenAndTheEndSaysSo) {
    for (std::size_t i = 0; i < sys.lookupTable.size(); ++i)
        sys.lookupTable[i] = static_cast<std::int16_t>(i + 7);
    // 1024 entries fill four pages, so only pages 2 to 5 are erased and written.
    sys.calib.xfSize = 1024;
    sim::FaultOptions fault;
    fault.kind = sim::FaultKind::Error;
    fault.order = 180;
    fault.count = 1;  // the erase of page 2 only
    simulator.SetFault(fault);
    simulator.ClearReceivedOrders();

    EXPECT_EQ(services::WriteLookupTable(ctx, sys.lookupTable), -1);
    std::vector<std::pair<int, int>> sent;
    for (const auto& o : simulator.ReceivedOrders()) sent.emplace_back(o.order, o.parameter);
    // The four erases come first, then the writes. 0x1200 is absent from the writes because its
    // page was not erased; the other pages still get their part of the table.
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{180, 0x1200},
                                                      {180, 0x1300},
                                                      {180, 0x1400},
                                                      {180, 0x1500},
                                                      {182, 0x1300},
                                                      {182, 0x1400},
                                                      {182, 0x1500}}));
    EXPECT_EQ(ui.statusLine, std::string(services::kTextFlashFailed) + "Erase XFLASH-PAGE2");
    EXPECT_TRUE(ui.red);
    const Bytes page3 = simulator.FlashPage(3);
    ASSERT_EQ(page3.size(), 512u);
    // Page 3 starts with entry 256, so it holds 263: the skipped page does not shift the ones
    // after it.
    EXPECT_EQ(page3[0] | (page3[1] << 8), 256 + 7);
}

}  // namespace
}  // namespace kvor::test

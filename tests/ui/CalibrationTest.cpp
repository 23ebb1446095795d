// The calibration page on the real window: its views switched as a user does, the write
// options and the calibration-data fields.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "calib/CalibrationControls.h"
#include "services/HardwareIdent.h"
#include "sim/Simulator.h"
#include "support/ApplicationStart.h"
#include "support/Eventually.h"
#include "support/WindowFixture.h"

namespace kvor::app {

using namespace core;
namespace {

class CalibrationTest : public test::WindowFixture {
  protected:
    void SetUp() override {
        Bind(calib::CalibrationBindings());
        window.Tabs()->setCurrentIndex(static_cast<int>(Page::Calibration));
        Show();
    }
    bool Shown(Ctl c) { return window.Control(c)->isVisible(); }
    bool Enabled(Ctl c) { return window.Control(c)->isEnabled(); }
    // A click on a check box's box.
    void Tick(Ctl c) {
        QWidget* w = window.Control(c);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
    }
};

TEST_F(CalibrationTest, CaptionDoubleClickOpensTheServiceViewAndOptionsDimWrite) {
    // Normal view at start-up.
    EXPECT_TRUE(Shown(Ctl::CalDescription));
    for (Ctl c : {Ctl::CalRead, Ctl::CalWrite, Ctl::CalHeaderOption, Ctl::CalLookupOption,
                  Ctl::CalLinearisation})
        EXPECT_FALSE(Shown(c));
    for (Ctl c : {Ctl::CalSlope, Ctl::CalSerialNo, Ctl::CalFileButton}) EXPECT_FALSE(Enabled(c));

    QTest::mouseDClick(window.Control(Ctl::CalCaption), Qt::RightButton);
    EXPECT_FALSE(Shown(Ctl::CalDescription));
    for (Ctl c : {Ctl::CalRead, Ctl::CalWrite, Ctl::CalHeaderOption, Ctl::CalLookupOption})
        EXPECT_TRUE(Shown(c));
    for (Ctl c : {Ctl::CalSlope, Ctl::CalSerialNo, Ctl::CalFileButton}) EXPECT_TRUE(Enabled(c));
    EXPECT_FALSE(Enabled(Ctl::Send));
    EXPECT_TRUE(Enabled(Ctl::CalWrite));

    Tick(Ctl::CalHeaderOption);
    EXPECT_FALSE(Enabled(Ctl::CalWrite));
    sys.run.runState = 0;
    Tick(Ctl::CalLookupOption);
    EXPECT_TRUE(Enabled(Ctl::CalWrite));
    EXPECT_EQ(sys.run.runState, 1);

    // The fields show a header read from the sensor.
    sys.calib.serialNo = 4711;
    sys.calib.umSlope = 172032;
    calib::ShowCalibrationFields(ctx, sys.calib.SlopeUmPerPixel());
    EXPECT_DOUBLE_EQ(qobject_cast<QDoubleSpinBox*>(window.Control(Ctl::CalSlope))->value(), 10.5);
    window.SetText(Ctl::CalFile, calib::kNoCalibrationFile);
    EXPECT_EQ(qobject_cast<QLineEdit*>(window.Control(Ctl::CalFile))->text(),
              QString(calib::kNoCalibrationFile));

    window.resize(780, 548);
    QTest::qWait(20);
    EXPECT_TRUE(window.grab().save(QStringLiteral(KVOR_SCREENSHOT_DIR "/calibration-service.png")));

    QTest::mouseDClick(window.Control(Ctl::CalCaption), Qt::RightButton);
    EXPECT_TRUE(Shown(Ctl::CalDescription));
    EXPECT_FALSE(Shown(Ctl::CalRead));
    EXPECT_TRUE(Enabled(Ctl::Send));
}

TEST_F(CalibrationTest, DescriptionDoubleClickShowsTheLinearisationSwitch) {
    sys.scaling.sensorClass = 0;
    window.SetText(Ctl::CalDescription, "line 1\nline 2\nline 3\nline 4");
    auto* box = qobject_cast<QPlainTextEdit*>(window.Control(Ctl::CalDescription));
    // The four lines fit: nothing to scroll.
    EXPECT_EQ(box->verticalScrollBar()->maximum(), 0);
    // The desktop asks for a context menu at the first right press; a menu there would take
    // the second press of the double click.
    bool menu = false;
    QTimer::singleShot(0, [&menu] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menu = true;
            popup->close();
        }
    });
    const QPoint at(5, 5);
    QContextMenuEvent ask(QContextMenuEvent::Mouse, at, box->viewport()->mapToGlobal(at));
    QApplication::sendEvent(box->viewport(), &ask);
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu);
    QTest::mouseDClick(box->viewport(), Qt::RightButton);
    EXPECT_TRUE(Shown(Ctl::CalLinearisation));
    EXPECT_FALSE(Shown(Ctl::CalDescription));
    EXPECT_FALSE(Shown(Ctl::CalRead));
}

// Read XFLASH and Write XFLASH of the header on the real fields, against a sensor that
// keeps what it is sent.
class CalibrationRoundTripTest : public CalibrationTest {
  protected:
    void SetUp() override {
        CalibrationTest::SetUp();
        window.SetItems(Ctl::CalHwType, services::HardwareTypeItems());
        sys.conn.commType = kCommTcp;
        host.ConnectTcp("127.0.0.1", 10001, 4000);
        sys.conn.tcpOpen = 1;
        host.tcp.onArrival = [this] { link.OnTcpEvent(link::kTcpDataReady); };
        host.tcp.responder = [this](const test::Bytes& r) {
            const auto parameter = static_cast<std::uint16_t>(r[2] | (r[3] << 8));
            if (r[1] == 24) return test::Frame(24, parameter, page1);
            if (r[1] == 23) page1.assign(r.begin() + 8, r.end());
            return test::Frame(r[1], parameter);
        };
        window.SetInt(Ctl::CalHeaderOption, 1);
        window.SetInt(Ctl::CalLookupOption, 0);
    }
    // Reads the header into the fields, lets edit change them, writes it back: what page 1
    // then holds.
    services::CalibrationHeader RoundTrip(const services::CalibrationHeader& h,
                                          const std::function<void()>& edit = {}) {
        const auto packed = h.Pack();
        page1.assign(packed.begin(), packed.end());
        calib::CC_ReadXFLASH(ctx, link::Event::Commit);
        if (edit) edit();
        calib::CC_WriteXFLASH(ctx, link::Event::Commit);
        EXPECT_EQ(sys.status.View(), "WRITE calibration-data to XFLASH ... -> Ok!");
        return services::CalibrationHeader::Unpack(page1.data());
    }
    QDoubleSpinBox* Real(Ctl c) { return qobject_cast<QDoubleSpinBox*>(window.Control(c)); }

    test::Bytes page1;
};

TEST_F(CalibrationRoundTripTest, AHeaderWrittenBackUntouchedIsTheSame24Bytes) {
    const auto header = [](auto change) {
        services::CalibrationHeader h;
        h.serialNo = 4711;
        h.reserved = 0xBEEF;
        change(h);
        return h;
    };
    const services::CalibrationHeader cases[] = {
        header([](auto& h) { h.umSlope = 163841; }),  // 10.0000610 um per pixel
        header([](auto& h) { h.umSlope = 172033; }),
        header([](auto& h) { h.umSlope = 0xFFFFFFFF; }),
        header([](auto& h) { h.hwType = 999999; }),  // a type the list does not know
        header([](auto& h) { h.hwType = -5; }),
        header([](auto& h) { h.umOffset = 3000000000u; }),
        header([](auto& h) { h.umRange = 0xFFFFFFFF; }),
        header([](auto& h) { h.xfDivisor = 65535, h.xfSize = 1500, h.serialNo = 65535; }),
    };
    for (const auto& h : cases) {
        SCOPED_TRACE(testing::PrintToString(h.Pack()));
        EXPECT_EQ(RoundTrip(h).Pack(), h.Pack());
    }
    // The unknown type is named in the list as its number.
    RoundTrip(cases[3]);
    EXPECT_EQ(window.GetLabel(Ctl::CalHwType), "999999");
}

TEST_F(CalibrationRoundTripTest, EditedFieldsTakeTheUsersValuesAndTheOthersStayExact) {
    services::CalibrationHeader h;
    h.umSlope = 163841;
    h.umOffset = 3000000000u;
    h.reserved = 3;

    // The slope typed as the field shows an exact one is taken exactly.
    services::CalibrationHeader expected = h;
    expected.umSlope = 172033;
    EXPECT_EQ(RoundTrip(h, [&] { Real(Ctl::CalSlope)->setValue(10.50006); }).Pack(),
              expected.Pack());
    EXPECT_DOUBLE_EQ(sys.slopeUmPerPixel, 10.50006);

    expected = h;
    expected.umSlope = 204800;
    expected.umOffset = 4000000001u;
    expected.serialNo = 12;
    EXPECT_EQ(RoundTrip(h,
                        [&] {
                            Real(Ctl::CalSlope)->setValue(12.5);
                            Real(Ctl::CalOffset)->setValue(4000000001.0);
                            window.SetInt(Ctl::CalSerialNo, 12);
                        })
                  .Pack(),
              expected.Pack());
}

// The whole program against the simulated sensor: a table written while the user clicks
// RUN and closes the window.
TEST(CalibrationFlash, RunAndCloseDuringATableWriteWaitForItAndTheTableIsWhole) {
    test::TempDir dir;
    sim::Simulator simulator{sim::Options{}};
    const int port = simulator.ServeTcp("127.0.0.1", 0);
    simulator.Start();
    SettingsFile settings;
    settings.commType = kCommTcp;
    std::unique_ptr<Application> app;
    ASSERT_NO_FATAL_FAILURE(test::StartApplication(dir, settings, port, app));
    MainWindow& window = app->Window();
    System& sys = app->Sys();
    for (std::size_t i = 0; i < sys.lookupTable.size(); ++i)
        sys.lookupTable[i] = static_cast<std::int16_t>(5 * i - 1000);
    sys.calibrationFileLoaded = true;
    sys.calib.xfSize = 1024;

    window.Tabs()->setCurrentIndex(static_cast<int>(Page::Calibration));
    QTest::mouseDClick(window.Control(Ctl::CalCaption), Qt::RightButton);
    window.SetInt(Ctl::CalHeaderOption, 0);
    window.SetInt(Ctl::CalLookupOption, 1);
    simulator.ClearReceivedOrders();

    // The status line is paced: watch every text it is given.
    QStringList texts;
    window.SetStatusHook([&texts](const QString& t) { texts << t; });
    QTimer::singleShot(150, &window, [&] {
        qobject_cast<QAbstractButton*>(window.Control(Ctl::Run))->click();
    });
    QTimer::singleShot(300, &window, [&] { window.close(); });
    QTest::mouseClick(window.Control(Ctl::CalWrite), Qt::LeftButton);
    KVOR_WAIT_EQ(window.StatusLine()->text(), QString("Write XFLASH OK Addr=0x1500"), 20000);
    test::Settle(*app);

    // RUN was refused while the table was written, and the close came before its end.
    const qsizetype busy = texts.indexOf(QString(link::kTextBusy));
    EXPECT_GE(busy, 0) << texts.join(" | ").toStdString();
    EXPECT_GT(texts.lastIndexOf(QString("Write XFLASH OK Addr=0x1500")), busy);
    std::vector<int> orders;
    for (const auto& o : simulator.ReceivedOrders()) orders.push_back(o.order);
    EXPECT_EQ(orders, (std::vector<int>{180, 180, 180, 180, 182, 182, 182, 182}));
    for (std::size_t page = 2; page <= 5; ++page) {
        const test::Bytes flash = simulator.FlashPage(page);
        ASSERT_EQ(flash.size(), 512u);
        const int entry = static_cast<int>((page - 2) * 256 + 255);
        EXPECT_EQ(static_cast<std::int16_t>(flash[510] | (flash[511] << 8)), 5 * entry - 1000);
    }
    EXPECT_EQ(sys.status.View(), "Write XFLASH OK Addr=0x1500");
    EXPECT_TRUE(app->Closed());
    EXPECT_EQ(sys.run.stopRequest, 1);
    app.reset();
    simulator.Stop();
}

}  // namespace
}  // namespace kvor::app

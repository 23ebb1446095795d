// The RecorderPage on the real window against the simulated sensor: a recording started and
// stopped with the mouse, the recorder status in its colours, the mode drop-down's dimming.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/Application.h"
#include "core/Settings.h"
#include "recorder/Recording.h"
#include "sim/Simulator.h"
#include "support/ApplicationStart.h"
#include "support/PollWatch.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace kvor::app {

using namespace core;
namespace {

// Runs the whole application against a simulator on loopback TCP and works the recorder page with
// it. SetUp serves the simulator first, because the application is started with its port, and
// TearDown goes the other way round. A recording goes on in the sensor thread while the test keeps
// the window's events running, so a test clicks START, waits for the closing text in the status
// label and only then counts the lines of RECORD.DAT in its own directory. What must be seen or
// done during a recording is put on a timer beforehand.
class Recorder : public ::testing::Test {
  protected:
    void SetUp() override {
        // Port 0 lets the system choose a free one, which is returned.
        const int port = simulator.ServeTcp("127.0.0.1", 0);
        simulator.Start();
        SettingsFile s;
        s.commType = kCommTcp;
        // A fatal failure in a helper leaves only the helper; the macro ends SetUp too, before
        // Window() would use an application that did not start.
        ASSERT_NO_FATAL_FAILURE(test::StartApplication(dir, s, port, app));
        Window().Tabs()->setCurrentIndex(static_cast<int>(Page::Recorder));
    }
    void TearDown() override {
        // app is null if the start failed, and the window may have been closed already.
        if (app && !app->Closed()) Window().close();
        // The application goes before the simulator, so it does not see its server vanish.
        app.reset();
        simulator.Stop();
    }

    MainWindow& Window() { return app->Window(); }
    template <class W>
    W* Get(Ctl c) {
        auto* w = qobject_cast<W*>(Window().Control(c));
        EXPECT_NE(w, nullptr);
        return w;
    }
    QColor StatusColour() {
        return Get<QLabel>(Ctl::RecStatus)->palette().color(QPalette::WindowText);
    }
    void Click(Ctl c) {
        QTest::mouseClick(Get<QAbstractButton>(c), Qt::LeftButton);
        test::Settle(*app);
    }
    // The recording runs on the sensor thread: waits for the text it ends with.
    void WaitForEnd(const char* text) {
        KVOR_WAIT_EQ(Get<QLabel>(Ctl::RecStatus)->text(), QString(text), 20000);
        test::Settle(*app);
    }

    // Declared first and so destroyed last, after those that use its files.
    test::TempDir dir;
    sim::Simulator simulator;
    std::unique_ptr<Application> app;
};

TEST_F(Recorder, RecordingFromThePageFillsTheFile) {
    Get<QSpinBox>(Ctl::RecSamples)->setValue(3);
    Get<QDoubleSpinBox>(Ctl::RecInterval)->setValue(0.1);
    // While it records, RUN and START are dimmed and the status is blue.
    bool dimmedWhileRecording = false;
    QColor colourWhileRecording;
    // Set before the click, to fire amid three samples 0.1 s apart. The findings are kept and
    // checked at the end; if the timer never fired, the flag would still be false and the test
    // fail.
    QTimer::singleShot(150, &Window(), [&] {
        dimmedWhileRecording = !Get<QAbstractButton>(Ctl::Run)->isEnabled() &&
                               !Get<QAbstractButton>(Ctl::RecStart)->isEnabled();
        colourWhileRecording = StatusColour();
        Window().grab().save(QStringLiteral(KVOR_SCREENSHOT_DIR "/recorder-page.png"));
    });
    Click(Ctl::RecStart);
    WaitForEnd("DATA-RECORDER COMPLETED!");

    EXPECT_TRUE(dimmedWhileRecording);
    EXPECT_EQ(colourWhileRecording, QColor(0x00, 0x66, 0xFF));
    EXPECT_EQ(Get<QLabel>(Ctl::RecStatus)->text(), "DATA-RECORDER COMPLETED!");
    EXPECT_EQ(StatusColour(), QColor(0x00, 0x66, 0xFF));
    KVOR_WAIT_EQ(Window().StatusLine()->text(), QString("Data-Recorder completed successfully!"),
                 5000);
    EXPECT_EQ(app->Sys().run.runState, 1);
    EXPECT_TRUE(Get<QAbstractButton>(Ctl::RecStart)->isEnabled());
    // Read as a Qt property, which needs no knowledge of the widget's class.
    EXPECT_EQ(Window().Control(Ctl::RecCounter)->property("value").toInt(), 3);
    const std::string file = test::ReadBytes(dir.File("RECORD.DAT"));
    // Seven lines precede the rows, one row per sample: 10 in all.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 7 + 3);
}

TEST_F(Recorder, StopButtonEndsTheRecordingInRed) {
    // 1000 samples at 0.1 s would take 100 s, so within the wait only the STOP button can end the
    // recording.
    Get<QSpinBox>(Ctl::RecSamples)->setValue(1000);
    Get<QDoubleSpinBox>(Ctl::RecInterval)->setValue(0.1);
    QTimer::singleShot(350, &Window(), [&] {
        // A bare click, since Click would also settle the application from inside the timer's
        // call.
        QTest::mouseClick(Get<QAbstractButton>(Ctl::RecStop), Qt::LeftButton);
    });
    Click(Ctl::RecStart);
    WaitForEnd("DATA-RECORDER STOPPED!");

    EXPECT_EQ(Get<QLabel>(Ctl::RecStatus)->text(), "DATA-RECORDER STOPPED!");
    EXPECT_EQ(StatusColour(), QColor(0xFF, 0x00, 0x00));
    KVOR_WAIT_EQ(Window().StatusLine()->text(), QString("Data-Recorder stopped!"), 5000);
    const std::string file = test::ReadBytes(dir.File("RECORD.DAT"));
    const auto rows = std::count(file.begin(), file.end(), '\n') - 7;
    // Stopped after about 350 ms, some three rows are due; the bounds leave room for a slow
    // machine.
    EXPECT_GE(rows, 1);
    EXPECT_LT(rows, 10);
}

// The chart menu held open for 2 s costs a recording at the shortest interval no row: the
// sensor is polled throughout and the file holds every sample.
TEST_F(Recorder, AnOpenMenuCostsTheRecordingNoRow) {
    // 30 samples at 0.1 s last about 3 s, longer than the menu stays open.
    Get<QSpinBox>(Ctl::RecSamples)->setValue(30);
    Get<QDoubleSpinBox>(Ctl::RecInterval)->setValue(0.1);
    QTest::mouseClick(Get<QAbstractButton>(Ctl::RecStart), Qt::LeftButton);
    // START dims once the recording is on. The watch begins after that, so the time before does
    // not count as a gap.
    KVOR_WAIT_TRUE(!Get<QAbstractButton>(Ctl::RecStart)->isEnabled(), 10000);
    test::PollWatch watch(simulator);
    QMenu* menu = Window().Find<QToolButton>("ChartMenu")->menu();
    // Must be set before exec, which returns only when the menu closes; the timer fires in the
    // menu's own event loop.
    QTimer::singleShot(2000, menu, &QMenu::close);
    menu->exec(Window().mapToGlobal(QPoint(20, 20)));
    watch.Stop();
    WaitForEnd("DATA-RECORDER COMPLETED!");
    // Three intervals, 0.3 s, are allowed; polling that paused for the menu would show a gap near
    // 2 s.
    EXPECT_LT(watch.LongestGap(), 3 * 0.1);
    const std::string file = test::ReadBytes(dir.File("RECORD.DAT"));
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 7 + 30);
}

// A name typed without an extension is saved with the filter's, so the open dialog lists it.
TEST_F(Recorder, AFileNameTypedWithoutExtensionGetsDat) {
    bool typed = false;
    // The dialog opens when the sensor thread asks for the file.
    auto* poll = new QTimer(&Window());
    QObject::connect(poll, &QTimer::timeout, &Window(), [&typed, poll] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Not open yet: the next tick looks again.
        if (!dialog) return;
        // Stopped first, so that no later tick accepts the dialog again.
        poll->stop();
        dialog->selectFile(QStringLiteral("mine"));
        // Called by name because accept is protected in QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept");  // as the Save button does
        typed = true;
    });
    poll->start(10);
    QTest::mouseClick(Get<QAbstractButton>(Ctl::RecFileButton), Qt::LeftButton);
    KVOR_WAIT_TRUE(typed, 10000);
    test::Settle(*app);
    // The field on the page and the stored path must both carry the added extension.
    EXPECT_EQ(Get<QLineEdit>(Ctl::RecFile)->text().toStdString(), dir.File("mine.dat"));
    EXPECT_EQ(app->Sys().recorderPath, dir.File("mine.dat"));
}

TEST_F(Recorder, ModesThatCannotBeRecordedDimTheControls) {
    auto* mode = Get<QComboBox>(Ctl::Rs232Mode);
    // Looked up by the mode number stored with the item, so the order of the list does not matter.
    mode->setCurrentIndex(mode->findData(3));
    test::Settle(*app);
    EXPECT_FALSE(Window().Control(Ctl::RecStart)->isEnabled());
    EXPECT_FALSE(Window().Control(Ctl::RecSamples)->isEnabled());
    mode->setCurrentIndex(mode->findData(1));
    test::Settle(*app);
    EXPECT_TRUE(Window().Control(Ctl::RecStart)->isEnabled());
    // Mode 1 can be recorded, yet the interval stays dimmed.
    EXPECT_FALSE(Window().Control(Ctl::RecInterval)->isEnabled());
}

}  // namespace
}  // namespace kvor::app

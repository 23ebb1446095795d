// RUN, VIDEO and STOP on the real window against the simulated sensor, driven by the keys
// and the mouse as a user would.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <array>
#include <functional>

#include "app/Application.h"
#include "core/Settings.h"
#include "measure/Acquisition.h"
#include "sim/Simulator.h"
#include "support/ApplicationStart.h"
#include "support/PollWatch.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace kvor::app {

using namespace core;
namespace {

class Acquisition : public ::testing::TestWithParam<std::uint16_t> {
  protected:
    void SetUp() override {
        simulator = std::make_unique<sim::Simulator>(sim::Options{});
        const int port = simulator->ServeTcp("127.0.0.1", 0);
        simulator->ServePty(dir.File("COM5"));
        simulator->Start();
        SettingsFile s;
        s.commType = GetParam();
        s.comPort = 5;
        s.baudIndex = 4;
        ASSERT_NO_FATAL_FAILURE(test::StartApplication(dir, s, port, app));
        simulator->ClearReceivedOrders();
    }
    void TearDown() override {
        if (app && !app->Closed()) Window().close();
        app.reset();
        simulator->Stop();
    }

    MainWindow& Window() { return app->Window(); }
    QAbstractButton* Button(Ctl c) { return qobject_cast<QAbstractButton*>(Window().Control(c)); }
    std::vector<int> Orders() {
        std::vector<int> orders;
        for (const auto& o : simulator->ReceivedOrders()) orders.push_back(o.order);
        return orders;
    }
    // Runs `during` from inside the running loop once a few frames have arrived and the
    // paced graphs have been drawn.
    void WhileRunning(std::function<void()> during) {
        auto* timer = new QTimer(&Window());
        auto* started = new QElapsedTimer;
        started->start();
        QObject::connect(timer, &QTimer::timeout, &Window(), [this, timer, started, during] {
            if (simulator->ReceivedOrders().size() < 6 || started->elapsed() < 300) return;
            timer->stop();
            timer->deleteLater();
            delete started;
            during();
        });
        timer->start(20);
    }
    void WaitStopped() {
        KVOR_WAIT_EQ(Window().StatusLine()->text(), QString(measure::kTextStopped), 10000);
        EXPECT_EQ(app->Sys().run.runState, 1);
        EXPECT_FALSE(app->Sys().run.loopActive);
    }

    test::TempDir dir;
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<Application> app;
};

TEST_P(Acquisition, F5RunsWithMeasurementPollsOnlyAndEscStops) {
    QString shown;
    bool runDimmed = false, stopEnabled = false;
    WhileRunning([&] {
        shown = Window().StatusLine()->text();
        runDimmed = !Button(Ctl::Run)->isEnabled();
        stopEnabled = Button(Ctl::Stop)->isEnabled();
        Window().grab().save(QString(KVOR_SCREENSHOT_DIR) + "/acquisition-run.png");
        QTest::keyClick(&Window(), Qt::Key_Escape);
    });
    QTest::keyClick(&Window(), Qt::Key_F5);
    WaitStopped();

    EXPECT_TRUE(shown == measure::kTextLineOkForth || shown == measure::kTextLineOkBack)
        << shown.toStdString();
    EXPECT_TRUE(runDimmed);
    EXPECT_TRUE(stopEnabled);
    EXPECT_TRUE(Button(Ctl::Run)->isEnabled());
    const std::vector<int> orders = Orders();
    ASSERT_GE(orders.size(), 6u);
    EXPECT_EQ(orders, std::vector<int>(orders.size(), 8));
    EXPECT_GT(app->Sys().frame.cycleTime, 0u);
}

TEST_P(Acquisition, F6ShowsTheVideoWithMeasurementAndVideoInTurn) {
    bool videoShown = false;
    WhileRunning([&] {
        videoShown = Window().Control(Ctl::VideoGraph)->isVisible() &&
                     !Window().Control(Ctl::RollChart)->isVisible();
        Window().grab().save(QString(KVOR_SCREENSHOT_DIR) + "/acquisition-video.png");
        QTest::keyClick(&Window(), Qt::Key_Escape);
    });
    QTest::keyClick(&Window(), Qt::Key_F6);
    WaitStopped();

    EXPECT_TRUE(videoShown);
    const std::vector<int> orders = Orders();
    ASSERT_GE(orders.size(), 6u);
    for (std::size_t i = 0; i < orders.size(); ++i) EXPECT_EQ(orders[i], i % 2 ? 9 : 8) << i;
    EXPECT_EQ(orders.size() % 2, 0u);
    int brightest = 0;
    for (std::uint16_t s : app->Sys().video.samples) brightest = std::max<int>(brightest, s);
    EXPECT_GT(brightest, 0);
    // The read-out has the sensor's slope and offset from the sensor thread: millimetres too.
    EXPECT_TRUE(Window().VideoReadoutAt(-50).contains(" mm)"))
        << Window().VideoReadoutAt(-50).toStdString();
}

TEST_P(Acquisition, ClicksOnRunAndStop) {
    app->Sys().status = "red before";
    Window().SetErrorColour(true);
    WhileRunning([&] { QTest::mouseClick(Button(Ctl::Stop), Qt::LeftButton); });
    QTest::mouseClick(Button(Ctl::Run), Qt::LeftButton);
    WaitStopped();
    EXPECT_EQ(Window().StatusLine()->palette().color(QPalette::Text), QColor(Qt::black));
    for (Ctl c : {Ctl::Run, Ctl::Video, Ctl::Send, Ctl::Get}) EXPECT_TRUE(Button(c)->isEnabled());
    EXPECT_NE(app->Sys().roll.values.back(), 0.0);
}

// The longest time the sensor may go without a poll while the window is busy. A sanitizer
// build runs several times slower and shares its cores with the other tests: there it may
// be three times as long.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kLongestGap = 0.9;
#else
constexpr double kLongestGap = 0.3;
#endif

// A modal dialog, a file dialog or resizing the window does not stop the sensor's polls:
// the loops run on the sensor thread, the window only shows what they deliver.
TEST_P(Acquisition, PollsGoOnWhileTheWindowIsBusy) {
    enum class Busy { MessageBox, FileDialog, Resizing };
    struct Case {
        Qt::Key key;
        Busy busy;
    };
    for (const Case k : {Case{Qt::Key_F5, Busy::MessageBox}, Case{Qt::Key_F6, Busy::FileDialog},
                         Case{Qt::Key_F5, Busy::Resizing}}) {
        SCOPED_TRACE(static_cast<int>(k.busy));
        QTest::keyClick(&Window(), k.key);
        KVOR_WAIT_TRUE(app->Sys().run.loopActive && simulator->OrdersReceived() > 10, 10000);
        test::PollWatch watch(*simulator);
        if (k.busy == Busy::Resizing) {
            for (int i = 0; i < 40; ++i) {  // 2 s of a window being dragged bigger and smaller
                Window().resize(780 + (i % 10) * 40, 548 + (i % 7) * 30);
                QTest::qWait(50);
            }
        } else {
            std::unique_ptr<QDialog> dialog;
            if (k.busy == Busy::MessageBox) {
                dialog = std::make_unique<QMessageBox>(QMessageBox::Information, "Busy",
                                                       "A question", QMessageBox::Ok, &Window());
            } else {
                auto files = std::make_unique<QFileDialog>(&Window());
                files->setOption(QFileDialog::DontUseNativeDialog);
                dialog = std::move(files);
            }
            QTimer::singleShot(2000, dialog.get(), &QDialog::reject);
            dialog->exec();
        }
        watch.Stop();
        Window().activateWindow();  // the dialog had the keys
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
        QTest::keyClick(&Window(), Qt::Key_Escape);
        WaitStopped();
        EXPECT_GT(watch.Requests(), 20u);
        EXPECT_LT(watch.LongestGap(), kLongestGap);
    }
}

// The decoration's switch starts off whatever the displays show: its first double click
// shows them.
TEST_P(Acquisition, DoubleClicksOnTheMaxMinDecorationShowAndHideTheHeldValues) {
    QWidget* deco = Window().Control(Ctl::MaxMinDeco);
    for (bool expected : {true, false}) {
        QTest::mouseDClick(deco, Qt::LeftButton);
        test::Settle(*app);
        for (Ctl c : {Ctl::MvalDisplay, Ctl::MaxDisplay, Ctl::MinDisplay, Ctl::Reset})
            EXPECT_EQ(!Window().Control(c)->isHidden(), expected) << static_cast<int>(c);
        EXPECT_EQ(app->Sys().display.showMaxMinGroup, expected);
        EXPECT_FALSE(deco->isHidden());
    }
}

// The green threshold line stays on the chart also when the signal stays far below it.
TEST(VideoGraph, ValueAxisHoldsTheThresholdLineAndTheBrightestSample) {
    MainWindow window;
    auto* plot = qobject_cast<QCustomPlot*>(window.Control(Ctl::VideoGraph));
    ASSERT_NE(plot, nullptr);
    std::array<double, 256> x{};
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 4.0 * static_cast<double>(i);
    struct Case {
        std::uint16_t sample, threshold;
    };
    for (const Case k : {Case{10, 819}, Case{1000, 51}, Case{3, 3000}}) {
        SCOPED_TRACE(k.threshold);
        std::array<std::uint16_t, 256> samples, threshold;
        samples.fill(k.sample);
        threshold.fill(k.threshold);
        window.PlotVideo(samples.data(), threshold.data(), x.data(), x.size());
        const QCPRange range = plot->yAxis->range();
        EXPECT_TRUE(range.contains(k.threshold)) << range.lower << " " << range.upper;
        EXPECT_TRUE(range.contains(k.sample)) << range.lower << " " << range.upper;
    }
}

// No sensor answers: the evaluation-window graph shows its start state, and the display
// switches start off whatever the settings file showed.
TEST(StartUpWithoutSensor, EvaluationWindowGraphAndDisplaySwitchesTakeTheirStartState) {
    test::TempDir dir;
    SettingsFile s;
    s.commType = kCommTcp;
    s.ipAddress = "127.0.0.1";
    {
        QTcpServer server;  // a port that refuses once the server is gone
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        s.portNumberText = std::to_string(server.serverPort());
    }
    s.showMval = true;
    ASSERT_TRUE(WriteSettingsFile(dir.File("MX-Scope.ini"), s));
    Application app(QString::fromStdString(dir.Path().string()));
    app.Start();
    auto* graph = app.Window().Find<QCustomPlot>("WindowGraph");
    ASSERT_NE(graph, nullptr);
    const std::pair<double, double> cursors[] = {{1024.0, 1.0}, {1.0, 1.0}, {2048.0, 1.0}};
    for (int k = 1; k <= 3; ++k) {
        auto* line = graph->findChild<QCPItemLine*>(QStringLiteral("cursor%1").arg(k));
        ASSERT_NE(line, nullptr) << k;
        EXPECT_EQ(line->end->coords(), QPointF(cursors[k - 1].first, cursors[k - 1].second)) << k;
    }
    EXPECT_EQ(graph->findChild<QCPItemLine*>(QStringLiteral("cursor4")), nullptr);
    std::vector<QCPItemRect*> shown;
    for (QCPItemRect* r : graph->findChildren<QCPItemRect*>())
        if (r->visible()) shown.push_back(r);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->topLeft->coords(), QPointF(924.0, 0.25));
    EXPECT_EQ(shown[0]->bottomRight->coords(), QPointF(1124.0, 0.0));
    EXPECT_EQ(shown[0]->brush().color(), QColor(0x00, 0xFF, 0x00));

    EXPECT_FALSE(app.Window().Control(Ctl::MvalDisplay)->isHidden());
    EXPECT_FALSE(app.Sys().display.showMval);
    app.Window().close();
}

// A sensor whose firmware the program does not serve keeps RUN, VIDEO, SEND, GET and TEACH
// dimmed; STOP stays usable, and neither a click on it nor its key lifts that lock.
TEST(LockedSensor, StopNeverLiftsTheLock) {
    sim::Options options;
    options.identity.firmwareVersion = 420;
    sim::Simulator sensor(options);
    const int port = sensor.ServeTcp("127.0.0.1", 0);
    sensor.Start();
    test::TempDir dir;
    SettingsFile s;
    s.commType = kCommTcp;
    s.ipAddress = "127.0.0.1";
    s.portNumberText = std::to_string(port);
    ASSERT_TRUE(WriteSettingsFile(dir.File("MX-Scope.ini"), s));
    Application app(QString::fromStdString(dir.Path().string()));
    int messages = 0;
    app.Window().SetMessageHook([&messages](const QString&, const QString&) { ++messages; });
    app.Start();
    test::Settle(app);
    ASSERT_EQ(messages, 1);  // "Incompatible or newer firmware detected!"
    MainWindow& w = app.Window();
    const Ctl locked[] = {Ctl::Run, Ctl::Video, Ctl::Send, Ctl::Get, Ctl::Teach};
    for (Ctl c : locked) ASSERT_FALSE(w.Control(c)->isEnabled()) << static_cast<int>(c);

    QWidget* stop = w.Control(Ctl::Stop);
    ASSERT_TRUE(stop->isEnabled());
    QTest::mouseClick(stop, Qt::LeftButton);
    test::Settle(app);
    stop->setFocus();
    QTest::keyClick(stop, Qt::Key_Space);
    test::Settle(app);
    for (Ctl c : locked) EXPECT_FALSE(w.Control(c)->isEnabled()) << static_cast<int>(c);
    sensor.ClearReceivedOrders();
    QTest::mouseClick(w.Control(Ctl::Run), Qt::LeftButton);  // dimmed: nothing happens
    test::Settle(app);
    EXPECT_TRUE(sensor.ReceivedOrders().empty());
    w.close();
    sensor.Stop();
}

INSTANTIATE_TEST_SUITE_P(CommTypes, Acquisition, ::testing::Values(kCommTcp, kCommRs232),
                         [](const auto& info) { return info.param == kCommRs232 ? "Pty" : "Tcp"; });

}  // namespace
}  // namespace kvor::app

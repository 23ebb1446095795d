// The main window as the system's operations and the user see it.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsColorizeEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>

#include "app/Branding.h"
#include "app/MainWindow.h"
#include "app/UiRelay.h"
#include "connection/ConnectionPage.h"
#include "support/Fakes.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace kvor::app {

using namespace core;
namespace {

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.SetMessageHook([this](const QString& title, const QString& text) {
            messages.push_back(title + QLatin1Char('|') + text);
        });
    }
    template <class W>
    W* As(Ctl c) {
        return qobject_cast<W*>(window.Control(c));
    }

    MainWindow window;
    QStringList messages;
};

TEST_F(MainWindowTest, ComesUpWithTitleDefaultSizeAndFivePagesInOrder) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.objectName(), "MainPanel");
    EXPECT_EQ(window.windowTitle(), "K-VOR-MX-Series CONTROL-PANEL");
    EXPECT_EQ(window.size(), QSize(780, 548));  // the content fits the default size

    const QStringList pages{"EvaluationPage", "OpticsPage", "CalibrationPage", "RecorderPage",
                            "ConnectionPage"};
    const QStringList titles{"Evaluation", "Optics", "Calibration", "Recorder", "Connection"};
    QTabWidget* tabs = window.Tabs();
    ASSERT_EQ(tabs->objectName(), "TABmain");
    ASSERT_EQ(tabs->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tabs->widget(i)->objectName(), pages[i]);
        EXPECT_EQ(tabs->tabText(i), titles[i]);
    }
    auto* calibTabs = window.Find<QTabWidget>("CalibTabs");
    ASSERT_NE(calibTabs, nullptr);
    EXPECT_EQ(calibTabs->widget(0)->objectName(), "CalibDataPage");

    for (const char* name : {"StatusLine", "ConnectionLog", "RollChart", "VideoGraph",
                             "WindowGraph", "NEDITEdgeLeft", "NEDITEdgeRight", "Branding"}) {
        EXPECT_NE(window.Find<QWidget>(name), nullptr) << name;
    }
    EXPECT_NE(window.Find<QCustomPlot>("RollChart"), nullptr);
    EXPECT_TRUE(window.Find<QWidget>("VideoGraph")->isHidden());  // shares its place with RUN's
    EXPECT_TRUE(As<QAbstractButton>(Ctl::Run) != nullptr);
    EXPECT_TRUE(window.Find<QAbstractButton>("RBTRam")->isChecked());

    const QString shot = QStringLiteral(KVOR_SCREENSHOT_DIR "/main-window-%1.png");
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        EXPECT_TRUE(window.grab().save(shot.arg(i)));
    }
}

TEST_F(MainWindowTest, EveryRoleHasAWidget) {
    for (int i = 0; i < static_cast<int>(Ctl::Count); ++i) {
        EXPECT_NE(window.Control(static_cast<Ctl>(i)), nullptr) << "Ctl " << i;
    }
}

// What a screen reader meets: buttons, fields, drop-downs, sliders, text boxes, charts.
TEST_F(MainWindowTest, EveryControlHasAnAccessibleName) {
    int checked = 0;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        QWidget* parent = w->parentWidget();
        const bool part = qobject_cast<QAbstractSpinBox*>(parent) ||
                          qobject_cast<QComboBox*>(parent) || qobject_cast<QTabBar*>(parent) ||
                          qobject_cast<QScrollBar*>(w) || qobject_cast<QTabBar*>(w) ||
                          w->inherits("QComboBoxPrivateContainer");
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QAbstractSlider*>(w) ||
                             qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QCustomPlot*>(w) ||
                             qobject_cast<QTabWidget*>(w);
        if (part || !control) continue;
        ++checked;
        EXPECT_FALSE(w->accessibleName().trimmed().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    EXPECT_GT(checked, 60);
}

TEST_F(MainWindowTest, ValuesRoundTripThroughTheControlPort) {
    // Drop-downs by the value of their items.
    struct IntCase {
        Ctl ctl;
        int value;
        const char* shown;
    };
    const IntCase ints[] = {{Ctl::ComType, 1, "TCP/IP"},       {Ctl::BaudRate, 2, "38400"},
                            {Ctl::Rs232Mode, 3, "CONTINUOUS"}, {Ctl::PowerMode, 2, "AUTO EXPOSURE"},
                            {Ctl::ComPort, 17, "17"},          {Ctl::RecSamples, 250, "250"},
                            {Ctl::UpperTolerance, 120, "120"}, {Ctl::PortNumber, 10002, "10002"}};
    for (const IntCase& c : ints) {
        window.SetInt(c.ctl, c.value);
        EXPECT_EQ(window.GetInt(c.ctl), c.value) << static_cast<int>(c.ctl);
        EXPECT_EQ(window.GetText(c.ctl), c.shown) << static_cast<int>(c.ctl);
    }
    window.SetInt(Ctl::BaudRate, 7);  // no such item: the selection stays
    EXPECT_EQ(window.GetInt(Ctl::BaudRate), 2);

    window.SetDouble(Ctl::ExposureSlider, 2.0);  // 0.1 ms steps
    EXPECT_DOUBLE_EQ(window.GetDouble(Ctl::ExposureSlider), 2.0);
    EXPECT_EQ(As<QAbstractSlider>(Ctl::ExposureSlider)->value(), 20);
    window.SetDouble(Ctl::CalSlope, 12.5);
    EXPECT_DOUBLE_EQ(window.GetDouble(Ctl::CalSlope), 12.5);
    window.SetDouble(Ctl::UpperTolMm, 1.25);
    EXPECT_DOUBLE_EQ(window.GetDouble(Ctl::UpperTolMm), 1.25);

    window.SetText(Ctl::IpAddress, "192.168.2.153");
    EXPECT_EQ(window.GetText(Ctl::IpAddress), "192.168.2.153");
    window.SetText(Ctl::RecFile, "/tmp/RECORD.DAT");
    EXPECT_EQ(window.GetText(Ctl::RecFile), "/tmp/RECORD.DAT");
    window.SetInt(Ctl::ComPortDisplay, 3);
    EXPECT_EQ(window.GetInt(Ctl::ComPortDisplay), 3);
}

TEST_F(MainWindowTest, OpticsReadoutsFollowSlidersSetByTheProgram) {
    window.SetDouble(Ctl::ExposureSlider, 3.4);
    window.SetInt(Ctl::PowerSlider, 640);
    auto* optics = window.Find<QWidget>("OpticsPage");
    QStringList texts;
    for (QLabel* l : optics->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("3.4 ms")) << texts.join(',').toStdString();
    EXPECT_TRUE(texts.contains("640")) << texts.join(',').toStdString();
}

// Start-up's variant: blue area, white lines at their panel pixels, the build as tooltip;
// the logo comes from beside the program, and a logo that cannot be read stays empty.
TEST_F(MainWindowTest, BrandingAreaShowsTheVariantAtItsPlaces) {
    ShowBranding(window, IdentityTexts{}, 2);
    window.show();
    auto* area = window.Find<QWidget>("Branding");
    EXPECT_EQ(area->mapTo(&window, QPoint(0, 0)), QPoint(0, 0));  // panel pixels are area pixels
    QLabel* version = nullptr;
    for (QLabel* l : area->findChildren<QLabel*>()) {
        if (l->text() == "V4.1") version = l;
    }
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->pos(), QPoint(450, 42));
    EXPECT_EQ(version->toolTip(), "Build: V4.1.0  17/Jun/2015");
    EXPECT_EQ(version->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(area->grab().toImage().pixelColor(2, 2), QColor(0x00, 0x80, 0xFF));
    EXPECT_GE(area->height(), version->geometry().bottom());
    EXPECT_EQ(window.Logo()->pos(), QPoint(300, 10));
    EXPECT_FALSE(window.Logo()->pixmap().isNull());  // installed beside the program

    window.ShowLogo("logo_missing.bmp", 300, 10);
    EXPECT_TRUE(window.Logo()->pixmap().isNull());
    EXPECT_TRUE(version->isVisible());
    window.ShowLogo("", 0, 0);
    EXPECT_TRUE(window.Logo()->isHidden());
}

TEST_F(MainWindowTest, StatusLineAndConnectionLog) {
    window.ShowStatus("RS232 open-com-port: successful!\n");
    EXPECT_EQ(window.StatusLine()->text(), "RS232 open-com-port: successful!");
    window.ShowStatus("TIMEOUT!");
    KVOR_WAIT_EQ(window.StatusLine()->text(), QString("TIMEOUT!"), 5000);
    window.SetStatusTooltip("K-VOR-MX.V410.R01");
    EXPECT_EQ(window.StatusLine()->toolTip(), "K-VOR-MX.V410.R01");

    window.SetLogClock([] { return QTime(14, 2, 3, 456); });
    window.AppendLog("Try to change baudrate...\n");
    window.AppendLog("Baudrate-change OK!\n");
    window.AppendLog("\n");
    window.AppendLog("TIMEOUT!\n");
    EXPECT_EQ(window.ConnectionLog()->toPlainText(),
              "14:02:03.456 Try to change baudrate...\n14:02:03.456 Baudrate-change OK!\n\n"
              "14:02:03.456 TIMEOUT!\n");
}

// A loop reports thousands of texts a second: the line takes one per frame time at most,
// the first of a quiet spell at once, and always ends on the last.
TEST_F(MainWindowTest, StatusLineFollowsABurstOfTextsAtFrameRate) {
    QTest::qWait(MainWindow::kFrameMs);
    int changes = 0;
    QObject::connect(window.StatusLine(), &QLineEdit::textChanged, [&changes] { ++changes; });
    QElapsedTimer burst;
    burst.start();
    window.ShowStatus("poll 0");
    EXPECT_EQ(window.StatusLine()->text(), "poll 0");
    for (int i = 1; i <= 2000; ++i) {
        window.ShowStatus(std::to_string(i % 2 ? 1 : 2) + " polls");
        if (i % 100 == 0) QCoreApplication::processEvents();
    }
    window.ShowStatus("Stopped!\n");
    KVOR_WAIT_EQ(window.StatusLine()->text(), QString("Stopped!"), 5000);
    EXPECT_LE(changes, 2 + burst.elapsed() / MainWindow::kFrameMs);
}

// The roll chart takes its traces and value axis when it is drawn, not with every frame.
TEST_F(MainWindowTest, RollChartShowsTheLastTracesAndAxisAtItsNextReplot) {
    auto* roll = window.Find<QCustomPlot>("RollChart");
    std::vector<double> values(6 * 100);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
    window.PlotRoll(values.data(), values.size());
    values[6 * 99 + 3] = -5.0;  // the newest sample of the first value trace, changed again
    window.PlotRoll(values.data(), values.size());
    window.SetRollAxis(-10.0, 700.0, 2, "mm");
    KVOR_WAIT_TRUE(roll->graphCount() == 6 && roll->graph(3)->data()->size() == 100, 5000);
    KVOR_WAIT_EQ(roll->graph(3)->data()->at(99)->value, -5.0, 5000);
    EXPECT_EQ(roll->graph(0)->data()->at(1)->value, 6.0);
    EXPECT_EQ(roll->graph(5)->data()->at(0)->key, 0.0);
    EXPECT_EQ(roll->yAxis->range().lower, -10.0);
    EXPECT_EQ(roll->yAxis->range().upper, 700.0);
    EXPECT_EQ(roll->yAxis->numberPrecision(), 2);
    EXPECT_EQ(roll->yAxis->label(), "mm");
}

// A chart nobody can see is not drawn at the frame pace: not while the window is minimized,
// not while the video takes the roll chart's place. The data go on arriving, and the chart
// is drawn with the newest when it shows again.
TEST_F(MainWindowTest, ChartsOutOfSightAreDrawnWhenTheyShowAgain) {
    auto* roll = window.Find<QCustomPlot>("RollChart");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int replots = 0;
    QObject::connect(roll, &QCustomPlot::afterReplot, [&replots] { ++replots; });
    std::vector<double> values(6 * 10, 1.0);
    auto plot = [&](double newest) {
        values[6 * 9 + 3] = newest;
        window.PlotRoll(values.data(), values.size());
    };
    auto shown = [roll]() -> double {  // the newest value the value trace shows
        if (roll->graphCount() < 4 || roll->graph(3)->data()->size() != 10) return -1.0;
        return roll->graph(3)->data()->at(9)->value;
    };
    plot(1.0);
    KVOR_WAIT_EQ(shown(), 1.0, 5000);

    const std::function<void()> hide[] = {[&] { window.showMinimized(); },
                                          [&] { window.ShowRollChart(false); }};
    const std::function<void()> show[] = {[&] { window.showNormal(); },
                                          [&] { window.ShowRollChart(true); }};
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "minimized" : "video shown");
        hide[way]();
        QTest::qWait(2 * MainWindow::kFrameMs);
        replots = 0;
        for (int frame = 2; frame < 8; ++frame) {
            plot(frame + 10.0 * way);
            QTest::qWait(MainWindow::kFrameMs);
        }
        QTest::qWait(2 * MainWindow::kFrameMs);
        EXPECT_EQ(replots, 0);
        EXPECT_EQ(shown(), 1.0 + 10.0 * way);
        show[way]();
        KVOR_WAIT_EQ(shown(), 7.0 + 10.0 * way, 5000);
        EXPECT_GE(replots, 1);
        plot(1.0 + 10.0 * (way + 1));
        KVOR_WAIT_EQ(shown(), 1.0 + 10.0 * (way + 1), 5000);
    }
}

// The axis name stands along the chart: at the default size with every display shown the
// chart is short; the name stays readable (8 points at least) and whole, the legend row
// gives way to it.
TEST_F(MainWindowTest, RollAxisNameFitsAlongAShortChart) {
    auto* roll = window.Find<QCustomPlot>("RollChart");
    for (Ctl c : {Ctl::MvalDisplay, Ctl::MaxDisplay, Ctl::MinDisplay, Ctl::TempDisplay})
        window.SetVisible(c, true);
    window.resize(780, 548);
    window.show();
    const QString name = "Measurement-Value [pixel]";
    window.SetRollAxis(0.0, 4096.0, 0, name.toStdString());
    KVOR_WAIT_EQ(roll->yAxis->label(), name, 5000);
    roll->replot();
    roll->replot();  // the second draws with the layout the first chose
    const QMargins m = roll->axisRect()->margins();
    const QFont font = roll->yAxis->labelFont();
    EXPECT_GE(font.pointSizeF(), 8.0);
    EXPECT_GE(roll->xAxis->tickLabelFont().pointSizeF(), 8.0);
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(name), roll->height() - m.top() - m.bottom());
}

// The connection log colours only the lines written while the error stands (see
// ConnectingTest); the status line turns red as a whole.
TEST_F(MainWindowTest, ErrorColourTurnsStatusLineRedAndBack) {
    const QColor red(0xFF, 0x00, 0x00);
    window.SetErrorColour(true);
    EXPECT_EQ(window.StatusLine()->palette().color(QPalette::Text), red);
    window.SetErrorColour(false);
    EXPECT_EQ(window.StatusLine()->palette().color(QPalette::Text), QColor(Qt::black));
}

// The value displays change colour with the measurement, many times a minute for days. The
// style keeps drawn controls in the pixmap cache under the palette they were drawn with; a
// palette made anew for every change filled the cache with pictures never used again (the
// memory that grew during RUN). Two colours must keep two pictures, so nothing else drawn is
// pushed out of the cache.
TEST_F(MainWindowTest, ColourChangesOfTheValueDisplaysDoNotFillThePixmapCache) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* display = window.Control(Ctl::PixelValueDisplay);
    ASSERT_NE(display, nullptr);
    const int limit = QPixmapCache::cacheLimit();
    QPixmapCache::setCacheLimit(256);  // kB; each picture of the display is several kB
    QPixmap sentinel(4, 4);
    sentinel.fill(Qt::blue);
    const QPixmapCache::Key key = QPixmapCache::insert(sentinel);
    for (int i = 0; i < 200; ++i) {
        window.SetBackground(Ctl::PixelValueDisplay, i % 2 ? 0xFF0000 : 0x00FF00);
        display->grab();  // paints it as the window would
    }
    QPixmap found;
    EXPECT_TRUE(QPixmapCache::find(key, &found));
    EXPECT_EQ(display->palette().color(QPalette::Base), QColor(0xFF0000));  // the last change
    QPixmapCache::setCacheLimit(limit);
}

TEST_F(MainWindowTest, MessagesPagesAndVisibility) {
    window.ShowMessage("Info", "No valid calibration file selected!");
    EXPECT_EQ(messages, QStringList{"Info|No valid calibration file selected!"});

    window.SelectPage(Page::Connection);
    EXPECT_EQ(window.Tabs()->currentIndex(), 4);

    // A hidden or dimmed control takes the label that names it along.
    window.SetVisible(Ctl::ComPort, false);
    QLabel* label = nullptr;
    for (QLabel* l : window.findChildren<QLabel*>()) {
        if (l->buddy() == window.Control(Ctl::ComPort) && l->text() == "COM port:") label = l;
    }
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(window.Control(Ctl::ComPort)->isHidden());
    EXPECT_TRUE(label->isHidden());
    window.SetDimmed(Ctl::ComPort, true);
    EXPECT_FALSE(label->isEnabled());

    // The history's drop-down button goes, the address field stays.
    auto* ip = As<QComboBox>(Ctl::IpAddress);
    window.SetVisible(Ctl::IpHistoryButton, false);
    EXPECT_FALSE(ip->isHidden());
    EXPECT_FALSE(ip->property("dropButtonShown").toBool());
    window.SetVisible(Ctl::IpHistoryButton, true);
    EXPECT_TRUE(ip->property("dropButtonShown").toBool());
}

TEST_F(MainWindowTest, IpHistoryKeepsOrderAndTheEnteredAddress) {
    window.SetText(Ctl::IpAddress, "10.0.0.7");
    window.SetIpHistory({"192.168.2.153", "10.0.0.1", "127.0.0.1"});
    EXPECT_EQ(window.IpHistory(),
              (std::vector<std::string>{"192.168.2.153", "10.0.0.1", "127.0.0.1"}));
    EXPECT_EQ(window.GetText(Ctl::IpAddress), "10.0.0.7");
    window.SetIpHistory({});
    EXPECT_TRUE(window.IpHistory().empty());
}

TEST_F(MainWindowTest, ComPortLabelNamesTheDevice) {
    window.Connection()->SetDeviceResolver(
        [](int port) { return QStringLiteral("/dev/ttyS%1").arg(port - 1); });
    auto* device = window.Find<QLabel>("TEXTcomdevice");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->text(), "/dev/ttyS0");
    window.SetInt(Ctl::ComPort, 3);  // set by the program
    EXPECT_EQ(device->text(), "/dev/ttyS2");
    auto* spin = As<QSpinBox>(Ctl::ComPort);
    spin->stepUp();  // changed by the user
    EXPECT_EQ(device->text(), "/dev/ttyS3");
}

// The tallest state of the window: branding, every display, the video view with its
// caption. It still fits the default size, so switching to VIDEO never grows the window.
TEST_F(MainWindowTest, VideoViewWithEveryDisplayFitsTheDefaultSize) {
    ShowBranding(window, IdentityTexts{}, 2);
    for (Ctl c : {Ctl::MvalDisplay, Ctl::MaxDisplay, Ctl::MinDisplay, Ctl::TempDisplay})
        window.SetVisible(c, true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.ShowRollChart(false);
    window.SetVisible(Ctl::VideoView, true);
    QCoreApplication::processEvents();
    EXPECT_LE(window.minimumSizeHint().height(), 548);
    EXPECT_EQ(window.size(), QSize(780, 548));
}

// A larger window goes to the charts and the connection log; the pages and the columns of
// buttons and displays keep their width. The design size is the least the window takes.
TEST_F(MainWindowTest, GrowingWindowGivesTheRoomToChartsAndLog) {
    window.SelectPage(Page::Connection);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.minimumSize(), QSize(780, 548));
    window.resize(1100, 700);  // at the least size the pages give some of their width
    KVOR_WAIT_EQ(window.size(), QSize(1100, 700), 5000);
    QCoreApplication::processEvents();
    QWidget* roll = window.Find<QWidget>("RollChart");
    QWidget* window1 = window.Find<QWidget>("WindowGraph");
    QWidget* run = window.Control(Ctl::Run);
    QWidget* mval = window.Control(Ctl::PixelValueDisplay);
    const QSize rollBefore = roll->size(), logBefore = window.ConnectionLog()->size();
    const int tabs = window.Tabs()->width(), runWidth = run->width(), mvalWidth = mval->width();
    const int windowGraph = window1->width();

    window.resize(1600, 1000);
    KVOR_WAIT_EQ(window.size(), QSize(1600, 1000), 5000);
    QCoreApplication::processEvents();
    EXPECT_GE(roll->width(), rollBefore.width() + 450);
    EXPECT_GE(roll->height(), rollBefore.height() + 250);
    EXPECT_GE(window1->width(), windowGraph + 450);
    EXPECT_GE(window.ConnectionLog()->height(), logBefore.height() + 250);
    EXPECT_EQ(window.ConnectionLog()->width(), logBefore.width());
    EXPECT_EQ(window.Tabs()->width(), tabs);
    EXPECT_EQ(run->width(), runWidth);
    EXPECT_EQ(mval->width(), mvalWidth);
    EXPECT_TRUE(window.grab().save(QStringLiteral(KVOR_SCREENSHOT_DIR "/main-window-large.png")));
}

// Frames of the last seconds, as the RUN loop hands them over.
void FeedRoll(MainWindow& window, double& clock, int frames, double perSecond, double value) {
    std::vector<double> history(600, 0.0);
    for (int i = 0; i < frames; ++i) {
        clock += 1.0 / perSecond;
        const double sample[6] = {1100, 900, 1000, value, value, value};
        window.SetRollAxis(0.0, 2048.0, 0, "Measurement-Value [pixel]");
        window.PlotRoll(history.data(), history.size());
        window.AddRollSample(sample, 6);
    }
}

// Samples relayed from the sensor thread keep the moments their frames came, however late
// their batch reaches the window.
TEST_F(MainWindowTest, RelayedSamplesKeepTheirOwnTimes) {
    UiRelay relay(window, &window);
    window.SetRollAxis(0.0, 2048.0, 0, "Measurement-Value [pixel]");
    const double first[6] = {1, 2, 3, 4, 5, 6}, second[6] = {6, 5, 4, 3, 2, 1};
    relay.AddRollSample(first, 6);
    QTest::qWait(60);
    relay.AddRollSample(second, 6);
    QTest::qWait(60);
    double clock = 500.0;
    window.SetTimelineClock([&clock] { return clock; });
    relay.Flush();
    QCoreApplication::sendPostedEvents();
    const std::vector<measure::RollSlot> cells =
        window.Timeline().Slots(measure::RollSpan::TenSeconds, clock);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].last[0], 1.0);
    EXPECT_EQ(cells[1].last[0], 6.0);
    EXPECT_NEAR(cells[1].time - cells[0].time, 0.06, 0.03);
    EXPECT_NEAR(clock - cells[1].time, 0.06, 0.03);  // not the moment the batch came
    EXPECT_NEAR(static_cast<double>(QDateTime::currentMSecsSinceEpoch() - cells[1].wallMs), 60,
                30);
}

// RUN sets the roll axis with every frame, mostly unchanged. The frames' samples still reach
// the window together, a call a batch, and a change of the axis keeps its place among them.
TEST_F(MainWindowTest, RelayedRollSamplesTravelTogetherAroundTheAxis) {
    struct Calls : test::FakeUi {
        std::vector<std::string> seen;
        void SetRollAxis(double lo, double hi, int precision, std::string_view name) override {
            seen.push_back(QStringLiteral("axis %1 %2")
                               .arg(QString::fromUtf8(name.data(), qsizetype(name.size())))
                               .arg(hi)
                               .toStdString());
        }
        void AddRollSamples(const double*, const double* samples, std::size_t count,
                            std::size_t traces) override {
            QString s = QStringLiteral("samples");
            for (std::size_t i = 0; i < count; ++i)
                s += QStringLiteral(" %1").arg(samples[i * traces]);
            seen.push_back(s.toStdString());
        }
    } ui;
    UiRelay relay(ui, &window);
    auto frame = [&](const char* unit, double hi, double value) {
        relay.SetRollAxis(0.0, hi, 0, unit);
        const double sample[6] = {value, 0, 0, 0, 0, 0};
        relay.AddRollSample(sample, 6);
    };
    frame("pixel", 2048, 1);
    frame("pixel", 2048, 2);
    frame("pixel", 2048, 3);
    frame("mm", 30, 4);
    frame("mm", 30, 5);
    relay.ClearValues();
    frame("mm", 30, 6);
    relay.Flush();
    frame("mm", 30, 7);  // the next batch sets it again
    relay.Flush();
    QCoreApplication::sendPostedEvents();
    const std::vector<std::string> expected = {
        "axis pixel 2048", "samples 1 2 3", "axis mm 30", "samples 4 5",
        "axis mm 30",      "samples 6",     "axis mm 30", "samples 7"};
    EXPECT_EQ(ui.seen, expected);
}

// Status texts relayed in one batch all reach the window, in their order, and in order with
// the log lines between them (RUN shows a text every poll; the texts in a row travel
// together).
TEST_F(MainWindowTest, RelayedStatusTextsArriveEveryOneInOrder) {
    UiRelay relay(window, &window);
    QStringList texts;
    window.SetStatusHook([&texts](const QString& t) { texts << t; });
    QStringList expected;
    for (int i = 0; i < 500; ++i) {
        const std::string text = (i % 2 ? "Line Ok back " : "Line Ok forth ") + std::to_string(i);
        relay.ShowStatus(text);
        expected << QString::fromStdString(text);
    }
    relay.AppendLog("between");
    relay.SetErrorColour(true);
    relay.ShowStatus("");
    relay.ShowStatus("after the log");
    expected << QString() << QStringLiteral("after the log");
    relay.Flush();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(window.ConnectionLog()->toPlainText().contains(QStringLiteral("between")));
    QTest::qWait(120);  // the status line's pace
    EXPECT_EQ(window.Find<QLineEdit>("StatusLine")->text(), QStringLiteral("after the log"));
}

// The history by time: a time axis in seconds, every pixel column drawn from its least to
// its largest value, the pause freezing the view while samples go on arriving.
TEST_F(MainWindowTest, RollHistoryByTimeAndPause) {
    auto* roll = window.Find<QCustomPlot>("RollChart");
    double clock = 1000.0;
    window.SetTimelineClock([&clock] { return clock; });
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    FeedRoll(window, clock, 3000, 1000.0, 1000.0);
    FeedRoll(window, clock, 1, 1000.0, 1900.0);  // one spike among thousands
    FeedRoll(window, clock, 3000, 1000.0, 1000.0);

    auto* view = window.Find<QComboBox>("RollView");
    ASSERT_NE(view, nullptr);
    view->setCurrentIndex(1);  // 10 s
    EXPECT_EQ(window.CurrentRollView(), MainWindow::RollView::TenSeconds);
    roll->replot();
    EXPECT_EQ(roll->xAxis->range().lower, -10.0);
    EXPECT_EQ(roll->xAxis->range().upper, 0.0);
    EXPECT_EQ(roll->property("xName").toString(), "Time [s]");
    auto values = [roll](int trace) {
        std::vector<double> v;
        for (const auto& p : *roll->graph(trace)->data()) v.push_back(p.value);
        return v;
    };
    const std::vector<double> value = values(3);
    ASSERT_FALSE(value.empty());
    EXPECT_LE(value.size(), 2u * static_cast<std::size_t>(roll->axisRect()->width()) + 2);
    EXPECT_EQ(*std::max_element(value.begin(), value.end()), 1900.0);
    EXPECT_GE(roll->graph(3)->data()->begin()->key, -6.5);  // 6 s of history
    EXPECT_LE((roll->graph(3)->data()->end() - 1)->key, 0.0);

    // Space on a focused list is the list's, never Pause.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Escape);  // closes the list Space opened
    EXPECT_FALSE(window.Paused());
    // Paused (Space on the chart): new samples are kept, the view stays; resumed: they show.
    roll->setFocus();
    QTest::keyClick(roll, Qt::Key_Space);
    EXPECT_TRUE(window.Paused());
    EXPECT_EQ(window.Find<QToolButton>("BTNPause")->text(), "Resume");
    FeedRoll(window, clock, 500, 1000.0, 3000.0);
    roll->replot();
    EXPECT_EQ(values(3), value);
    EXPECT_EQ(window.Timeline().NewestTime(), clock);
    QTest::mouseClick(window.Find<QToolButton>("BTNPause"), Qt::LeftButton);
    EXPECT_FALSE(window.Paused());
    roll->replot();
    const std::vector<double> resumed = values(3);
    EXPECT_EQ(*std::max_element(resumed.begin(), resumed.end()), 3000.0);
    EXPECT_TRUE(window.grab().save(QStringLiteral(KVOR_SCREENSHOT_DIR "/roll-history.png")));

    // Back to the 100 samples: the sample axis again.
    view->setCurrentIndex(0);
    roll->replot();
    EXPECT_EQ(roll->xAxis->range().upper, 100.0);
}

// Wheel and drag take both charts away from the automatic range, which new frames then
// leave alone; a double click brings it back.
TEST_F(MainWindowTest, WheelZoomAndDragHoldUntilADoubleClick) {
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* roll = window.Find<QCustomPlot>("RollChart");
    window.SetFullRange(true);  // the axis as the sensor gives it
    window.SetRollAxis(0.0, 2048.0, 0, "Measurement-Value [pixel]");
    roll->replot();
    const QPoint middle = roll->axisRect()->rect().center();
    QWheelEvent wheel(middle, roll->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(roll, &wheel);
    EXPECT_TRUE(window.UserRange(roll));
    EXPECT_LT(roll->yAxis->range().size(), 2048.0);
    EXPECT_LT(roll->xAxis->range().size(), 100.0);
    const QCPRange zoomed = roll->yAxis->range();
    window.SetRollAxis(0.0, 4096.0, 0, "Measurement-Value [pixel]");  // a new frame's axis
    roll->replot();
    EXPECT_EQ(roll->yAxis->range(), zoomed);
    QTest::mouseDClick(roll, Qt::LeftButton, {}, middle);
    EXPECT_FALSE(window.UserRange(roll));
    EXPECT_EQ(roll->yAxis->range(), QCPRange(0.0, 4096.0));
    EXPECT_EQ(roll->xAxis->range(), QCPRange(0.0, 100.0));

    window.ShowRollChart(false);
    auto* video = window.Find<QCustomPlot>("VideoGraph");
    window.SetVideoAxis(1.0, 1024.0);
    QCoreApplication::processEvents();
    video->replot();
    const QPoint centre = video->axisRect()->rect().center();
    QTest::mousePress(video, Qt::LeftButton, {}, centre);
    QTest::mouseMove(video, centre + QPoint(60, 20));
    QMouseEvent move(QEvent::MouseMove, centre + QPoint(80, 30),
                     video->mapToGlobal(centre + QPoint(80, 30)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(video, &move);
    QTest::mouseRelease(video, Qt::LeftButton, {}, centre + QPoint(80, 30));
    EXPECT_TRUE(window.UserRange(video));
    EXPECT_LT(video->xAxis->range().lower, 1.0);
    window.SetVideoAxis(1.0, 2048.0);
    EXPECT_LT(video->xAxis->range().upper, 1024.0);
    QTest::mouseDClick(video, Qt::LeftButton, {}, centre);
    EXPECT_EQ(video->xAxis->range(), QCPRange(1.0, 2048.0));
    EXPECT_EQ(video->xAxis->label().isEmpty() ? video->property("xName").toString()
                                              : video->xAxis->label(),
              "Pixel");
    EXPECT_EQ(video->yAxis->label(), "Intensity [digits]");
}

// Switching the unit keeps the history: what it holds is taken over into millimetres (and
// back) with the sensor's scale, which comes through the relay like the samples. Without a
// scale it begins anew.
TEST_F(MainWindowTest, TheHistoryIsKeptAcrossAChangeOfUnit) {
    test::TempDir dir;
    const QString path = QString::fromStdString(dir.File("history.csv"));
    double clock = 10.0;
    window.SetTimelineClock([&clock] { return clock; });
    auto values = [&] {
        EXPECT_TRUE(window.ExportRollHistory(path));
        QFile csv(path);
        EXPECT_TRUE(csv.open(QIODevice::ReadOnly));
        QStringList out;
        const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
        for (int i = 1; i < lines.size(); ++i) out << lines[i].split(',')[11];
        out.removeDuplicates();
        return out;
    };
    auto mmSample = [&](double value) {
        clock += 1.0;
        const double sample[6] = {46.0, 44.0, 45.0, value, value, value};
        window.SetRollAxis(35.0, 76.0, 2, "Measurement-Value [mm]");
        window.AddRollSample(sample, 6);
    };
    FeedRoll(window, clock, 20, 10.0, 1234.0);  // 2 s of 1234 pixels
    UiRelay relay(window, &window);
    relay.SetRollUnits(0.01, 35.0);  // 10 um a pixel, 35 mm at pixel 0
    relay.Flush();
    QCoreApplication::processEvents();
    mmSample(50.0);
    EXPECT_EQ(values(), (QStringList{"47.34", "50"}));
    FeedRoll(window, clock, 1, 10.0, 2000.0);  // back to pixels
    EXPECT_EQ(values(), (QStringList{"1234", "1500", "2000"}));

    MainWindow fresh;  // no scale: the history begins anew
    fresh.SetTimelineClock([&clock] { return clock; });
    FeedRoll(fresh, clock, 20, 10.0, 1234.0);
    const double sample[6] = {46.0, 44.0, 45.0, 50.0, 50.0, 50.0};
    fresh.SetRollAxis(35.0, 76.0, 2, "Measurement-Value [mm]");
    fresh.AddRollSample(sample, 6);
    ASSERT_TRUE(fresh.ExportRollHistory(path));
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts).size(), 2);
}

// The visible chart as PNG, SVG or PDF; the history by time as CSV whose header matches
// its columns, with ISO-8601 times to the millisecond; the values as text.
TEST_F(MainWindowTest, ExportsChartHistoryAndValues) {
    test::TempDir dir;
    auto file = [&dir](const char* name) { return QString::fromStdString(dir.File(name)); };
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    double clock = 10.0;
    window.SetTimelineClock([&clock] { return clock; });
    FeedRoll(window, clock, 2000, 200.0, 1234.0);

    const std::pair<const char*, QByteArray> pictures[] = {
        {"chart.png", QByteArray("\x89PNG\r\n\x1a\n")},
        {"chart.svg", QByteArray("<?xml")},
        {"chart.pdf", QByteArray("%PDF-")},
    };
    for (const auto& [name, magic] : pictures) {
        ASSERT_TRUE(window.SaveChartImage(file(name))) << name;
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(magic.size()) == magic) << name;
    }
    EXPECT_FALSE(window.SaveChartImage(file("chart.bmp2")));
    EXPECT_FALSE(window.SaveChartImage(file("no-such-dir/chart.png")));

    ASSERT_TRUE(window.ExportRollHistory(file("history.csv")));
    QFile csv(file("history.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 50);  // 10 s in slots of the 10-minute history
    const QStringList header = lines[0].split(',');
    ASSERT_EQ(header.size(), 2 + 6 * 3);
    EXPECT_EQ(header[0], "Time (UTC)");
    EXPECT_EQ(header[11], "Value [pixel]");
    EXPECT_EQ(header[12], "Value min [pixel]");
    const QRegularExpression iso(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)");
    int samples = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(',');
        ASSERT_EQ(cells.size(), header.size()) << i;
        EXPECT_TRUE(iso.match(cells[0]).hasMatch()) << cells[0].toStdString();
        EXPECT_EQ(cells[11], "1234");
        samples += cells[1].toInt();
    }
    EXPECT_EQ(samples, 2000);
    EXPECT_FALSE(window.ExportRollHistory(file("no-such-dir/history.csv")));

    window.SetDouble(Ctl::PixelValueDisplay, 1234.0);
    EXPECT_TRUE(window.CurrentValuesText().contains("Value\t1234"))
        << window.CurrentValuesText().toStdString();
}

// In and out of tolerance the value displays keep a text that stands out from their colour,
// also under a dark theme's light text.
TEST_F(MainWindowTest, ToleranceColoursKeepTheirTextReadable) {
    QPalette dark = window.palette();
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    window.setPalette(dark);
    for (std::uint32_t rgb : {0x008000u, 0xFF0000u}) {
        window.SetBackground(Ctl::PixelValueDisplay, rgb);
        const QPalette p = window.Control(Ctl::PixelValueDisplay)->palette();
        EXPECT_EQ(p.color(QPalette::Base), QColor::fromRgb(rgb));
        EXPECT_GE(ContrastRatio(p.color(QPalette::Text), p.color(QPalette::Base)), 4.5) << rgb;
    }
}

TEST_F(MainWindowTest, RightDoubleClickRestoresDefaultSizeAndCloseRunsTheHandler) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.resize(1000, 700);
    QTest::mouseDClick(window.centralWidget(), Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_EQ(window.size(), QSize(780, 548));

    int closes = 0;
    window.SetCloseHandler([&closes] { ++closes; });
    window.close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(window.isVisible());
}

// The displays show what the sensor measured, however large: the ranges of the form only
// size them.
TEST_F(MainWindowTest, DisplaysShowLargeValuesUncut) {
    const std::pair<Ctl, double> cases[] = {
        {Ctl::TempDisplay, 6553.5},         {Ctl::TempDisplay, -1500.0},
        {Ctl::MmValueDisplay, 4294967.295}, {Ctl::RateDisplay, 1000000.0},
        {Ctl::MaxDisplay, 1234567.0},       {Ctl::PixelValueDisplay, 65535.0},
    };
    for (const auto& [ctl, value] : cases) {
        window.SetDouble(ctl, value);
        EXPECT_DOUBLE_EQ(window.GetDouble(ctl), value) << static_cast<int>(ctl);
    }
}

// While the link is lost everything that shows a sensor value is greyed, colours and lamps
// included; a new connection blanks the values of the sensor before.
TEST_F(MainWindowTest, ValuesGreyWhileTheLinkIsLostAndClearOnANewConnection) {
    std::vector<QWidget*> views;
    for (Ctl c : {Ctl::PixelValueDisplay, Ctl::MmValueDisplay, Ctl::TempDisplay, Ctl::InputLamp1,
                  Ctl::InputLamp2})
        views.push_back(window.Control(c));
    for (const char* chart : {"RollChart", "VideoGraph", "WindowGraph"})
        views.push_back(window.Find<QWidget>(chart));
    window.SetDouble(Ctl::PixelValueDisplay, 1234.0);
    window.SetBackground(Ctl::PixelValueDisplay, 0x008000u);
    window.SetInt(Ctl::InputLamp1, 1);

    window.ShowLinkLost("connection lost at 10:00:00");
    EXPECT_TRUE(window.ValuesStale());
    for (QWidget* w : views) {
        ASSERT_NE(w, nullptr);
        EXPECT_NE(qobject_cast<QGraphicsColorizeEffect*>(w->graphicsEffect()), nullptr)
            << w->objectName().toStdString();
    }
    window.ShowLinkLost({});
    for (QWidget* w : views) EXPECT_EQ(w->graphicsEffect(), nullptr);

    window.ClearValues();
    auto* value = qobject_cast<QDoubleSpinBox*>(window.Control(Ctl::PixelValueDisplay));
    EXPECT_EQ(value->text().trimmed(), "");
    EXPECT_FALSE(value->autoFillBackground());
    EXPECT_EQ(window.GetInt(Ctl::InputLamp1), 0);
    window.SetDouble(Ctl::PixelValueDisplay, 777.0);  // the next frame shows as usual
    EXPECT_EQ(value->text().trimmed(), "777");
}

// A lost link colours RUN and VIDEO; once the link is back, a RUN dimmed by its running loop
// still looks dimmed.
TEST_F(MainWindowTest, ALinkLostAndBackLeavesDimmedButtonsLookingDimmed) {
    QWidget* run = window.Control(Ctl::Run);
    const QColor dimmed = QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText);
    window.ShowLinkLost("connection lost at 10:00:00");
    EXPECT_NE(run->palette().color(QPalette::Active, QPalette::ButtonText),
              QApplication::palette().color(QPalette::Active, QPalette::ButtonText));
    window.ShowLinkLost({});
    window.SetDimmed(Ctl::Run, true);
    EXPECT_EQ(run->palette().color(QPalette::Disabled, QPalette::ButtonText), dimmed);
    EXPECT_EQ(run->palette().color(QPalette::Active, QPalette::ButtonText),
              QApplication::palette().color(QPalette::Active, QPalette::ButtonText));
}

}  // namespace
}  // namespace kvor::app

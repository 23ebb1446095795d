// The main window as the system's operations and the user see it.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "app/Branding.h"
#include "app/MainWindow.h"
#include "link/ConnectionPage.h"

namespace kvor::app {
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
    QTRY_COMPARE(window.StatusLine()->text(), QString("TIMEOUT!"));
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
    QTRY_COMPARE(window.StatusLine()->text(), QString("Stopped!"));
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
    QTRY_VERIFY(roll->graphCount() == 6 && roll->graph(3)->data()->size() == 100);
    QTRY_COMPARE(roll->graph(3)->data()->at(99)->value, -5.0);
    EXPECT_EQ(roll->graph(0)->data()->at(1)->value, 6.0);
    EXPECT_EQ(roll->graph(5)->data()->at(0)->key, 0.0);
    EXPECT_EQ(roll->yAxis->range().lower, -10.0);
    EXPECT_EQ(roll->yAxis->range().upper, 700.0);
    EXPECT_EQ(roll->yAxis->numberPrecision(), 2);
    EXPECT_EQ(roll->yAxis->label(), "mm");
}

// The axis name stands along the chart: at the default size with every display shown the
// chart is short, and the name becomes smaller rather than cut.
TEST_F(MainWindowTest, RollAxisNameFitsAlongAShortChart) {
    auto* roll = window.Find<QCustomPlot>("RollChart");
    for (Ctl c : {Ctl::MvalDisplay, Ctl::MaxDisplay, Ctl::MinDisplay, Ctl::TempDisplay})
        window.SetVisible(c, true);
    window.resize(780, 548);
    window.show();
    const QString name = "Measurement-Value [pixel]";
    window.SetRollAxis(0.0, 4096.0, 0, name.toStdString());
    QTRY_COMPARE(roll->yAxis->label(), name);
    roll->replot();
    const QMargins m = roll->axisRect()->margins();
    const QFont font = roll->yAxis->labelFont();
    EXPECT_LE(font.pointSizeF(), 7.0);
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

}  // namespace
}  // namespace kvor::app

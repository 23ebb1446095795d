// The charts as a user reads them: a value axis that follows the value, traces and markers
// that say what they are, names and tick labels that stand whole at the smallest window and
// at 200 % (ctest runs this suite once more with QT_SCALE_FACTOR=2).
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "app/ChartTips.h"
#include "app/MainWindow.h"
#include "app/OperatorView.h"
#include "support/TempDir.h"

namespace kvor::app {

using namespace core;
namespace {

constexpr const char* kPixelAxis = "Measurement-Value [pixel]";

// 100 samples of the six traces: the band 900..1100 around the teach value 1000, and the
// value moving from `from` by `step` per sample.
std::vector<double> History(double from, double step) {
    std::vector<double> h;
    for (int k = 0; k < 100; ++k) {
        const double v = from + step * k;
        h.insert(h.end(), {1100, 900, 1000, v, v, v});
    }
    return h;
}

class ChartTexts : public ::testing::Test {
  protected:
    void ShowAt(QSize size) {
        for (Ctl c : {Ctl::MvalDisplay, Ctl::MaxDisplay, Ctl::MinDisplay, Ctl::TempDisplay})
            window.SetVisible(c, true);
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Draws the roll chart with `history` on the given axis, twice: the second draws with the
    // layout the first chose.
    void Draw(const std::vector<double>& history, double lo, double hi, int precision,
              const char* name) {
        window.SetRollAxis(lo, hi, precision, name);
        window.PlotRoll(history.data(), history.size());
        roll->replot();
        roll->replot();
    }
    QCPRange Range() const { return roll->yAxis->range(); }

    MainWindow window;
    QCustomPlot* roll = window.Find<QCustomPlot>("RollChart");
};

TEST_F(ChartTexts, ValueAxisFollowsAMovingValueWithTheBandWhileNear) {
    ASSERT_NO_FATAL_FAILURE(ShowAt({1000, 700}));
    Draw(History(995, 0.1), 0, 4096, 0, kPixelAxis);
    // Around 1000 inside the band: the band and a margin, not the sensor's 0..4096.
    EXPECT_LT(Range().lower, 900);
    EXPECT_GT(Range().lower, 800);
    EXPECT_GT(Range().upper, 1100);
    EXPECT_LT(Range().upper, 1200);
    // The value moves far off: the axis goes with it and leaves the band.
    Draw(History(3000, 1.0), 0, 4096, 0, kPixelAxis);
    EXPECT_GT(Range().lower, 2900);
    EXPECT_LT(Range().lower, 3000);
    EXPECT_GT(Range().upper, 3099);
    EXPECT_LT(Range().upper, 3200);
    // Full range: the sensor's whole range, and back to following.
    auto* full = window.Find<QToolButton>("BTNFullRange");
    ASSERT_NE(full, nullptr);
    full->click();
    Draw(History(3000, 1.0), 0, 4096, 0, kPixelAxis);
    EXPECT_EQ(Range(), QCPRange(0, 4096));
    full->click();
    Draw(History(3000, 1.0), 0, 4096, 0, kPixelAxis);
    EXPECT_GT(Range().lower, 2900);
    // The zoom around the teach value keeps the range the sensor's rules give.
    auto* zoom = qobject_cast<QAbstractButton*>(window.Control(Ctl::ZoomToggle));
    ASSERT_NE(zoom, nullptr);
    zoom->setChecked(true);
    Draw(History(3000, 1.0), 960, 3160, 0, kPixelAxis);
    EXPECT_EQ(Range(), QCPRange(960, 3160));
}

// Every name and tick label of the roll chart and the video graph within its room.
void ExpectTextsWhole(QCustomPlot* plot, const char* what) {
    const QCPAxisRect* rect = plot->axisRect();
    const QFontMetricsF label(plot->yAxis->labelFont());
    EXPECT_LE(label.horizontalAdvance(plot->yAxis->label()), rect->height())
        << what << ": " << plot->yAxis->label().toStdString();
    EXPECT_FALSE(plot->yAxis->label().isEmpty()) << what;
    const QFontMetricsF yTicks(plot->yAxis->tickLabelFont());
    for (const QString& t : plot->yAxis->tickVectorLabels())
        EXPECT_LE(yTicks.horizontalAdvance(t), rect->left()) << what << ": " << t.toStdString();
    const QFontMetricsF xTicks(plot->xAxis->tickLabelFont());
    const QVector<double> ticks = plot->xAxis->tickVector();
    const QVector<QString> texts = plot->xAxis->tickVectorLabels();
    for (int i = 0; i < ticks.size(); ++i) {
        const double x = plot->xAxis->coordToPixel(ticks[i]);
        const double half = xTicks.horizontalAdvance(texts[i]) / 2;
        EXPECT_GE(x - half, 0) << what << ": " << texts[i].toStdString();
        EXPECT_LE(x + half, plot->width()) << what << ": " << texts[i].toStdString();
    }
    if (plot->legend->visible()) {
        EXPECT_LE(plot->legend->outerRect().width(), plot->width()) << what;
        for (int i = 0; i < plot->legend->itemCount(); ++i) {
            EXPECT_LE(plot->legend->item(i)->outerRect().right(), plot->width()) << what << i;
        }
    }
}

TEST_F(ChartTexts, NamesAndTickLabelsStandWholeAtTheSmallestWindow) {
    struct Case {
        QSize size;
        double lo, hi;
        int precision;
        const char* name;
    };
    const Case cases[] = {
        {{780, 548}, 0, 4096, 0, kPixelAxis},
        {{780, 548}, 35, 76, 3, "Measurement-Value [mm]"},
        {{1280, 800}, 35, 76, 3, "Measurement-Value [mm]"},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(ShowAt(c.size));
        window.SetFullRange(true);  // the widest tick labels
        std::vector<double> h = History(c.lo + 1, (c.hi - c.lo) / 200);
        Draw(h, c.lo, c.hi, c.precision, c.name);
        ExpectTextsWhole(roll, c.name);
    }
    window.ShowRollChart(false);
    auto* video = window.Find<QCustomPlot>("VideoGraph");
    video->replot();
    video->replot();
    ExpectTextsWhole(video, "video");
}

// The legend row and the x axis's name below come or go once for a size, not with every
// replot: at every height, one more replot keeps what the last one chose.
// At the design size the window fits whole with either chart: the roll chart's legend row
// and names make way instead of widening the window, which would bring scroll bars and push
// the displays and the chart's right end out of sight.
TEST_F(ChartTexts, TheWindowFitsAtTheDesignSizeWithEitherChart) {
    ASSERT_NO_FATAL_FAILURE(ShowAt({780, 548}));
    auto* scroll = window.findChild<QScrollArea*>("MainScroll");
    ASSERT_NE(scroll, nullptr);
    for (bool rolling : {false, true, false}) {
        window.ShowRollChart(rolling);
        if (rolling) Draw(History(1000, 1), 900, 1200, 0, kPixelAxis);
        QCoreApplication::processEvents();
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << rolling;
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << rolling;
        EXPECT_LE(scroll->widget()->minimumSizeHint().width(), 780) << rolling;
    }
    ExpectTextsWhole(roll, "roll at the design size");
}

TEST_F(ChartTexts, LegendAndNamesSettleAtEveryHeight) {
    ASSERT_NO_FATAL_FAILURE(ShowAt({1024, 548}));
    const std::vector<double> h = History(1000, 0);
    auto layout = [this] {
        return QStringLiteral("rows %1, x name \"%2\", value name \"%3\" at %4 pt")
            .arg(roll->plotLayout()->rowCount())
            .arg(roll->xAxis->label(), roll->yAxis->label())
            .arg(roll->yAxis->labelFont().pointSizeF())
            .toStdString();
    };
    for (const char* name : {kPixelAxis, "Measurement-Value [mm]"}) {
        for (int height = 548; height <= 900; height += 3) {
            window.resize(1024, height);
            QCoreApplication::processEvents();
            Draw(h, 0, 4096, 0, name);
            const std::string settled = layout();
            roll->replot();
            EXPECT_EQ(layout(), settled) << name << ", window height " << height;
        }
    }
}

TEST_F(ChartTexts, TracesAndMarkersSayWhatTheyAre) {
    ASSERT_NO_FATAL_FAILURE(ShowAt({1280, 800}));
    Draw(History(1000, 0), 0, 4096, 0, kPixelAxis);
    ASSERT_TRUE(roll->legend->visible());
    for (int i = 0; i < 6; ++i) {
        const QString name = roll->graph(i)->name();
        EXPECT_GE(name.size(), 4) << "a plain name, not a letter: " << name.toStdString();
        const QPoint over = roll->legend->itemWithPlottable(roll->graph(i))->rect().center();
        const QString tip = ChartTips::At(roll, over);
        EXPECT_TRUE(tip.startsWith(name + ": ")) << tip.toStdString();
    }
    EXPECT_TRUE(ChartTips::At(roll, roll->axisRect()->rect().center()).contains("analog output A"));
    const QString strip = ChartTips::At(window.Find<QCustomPlot>("WindowGraph"), {5, 5});
    for (const char* marker : {"E-BEG", "red blocks", "teach value", "green block"})
        EXPECT_TRUE(strip.contains(marker)) << marker;
}

}  // namespace
}  // namespace kvor::app

namespace kvor::app {
namespace {

// F8 shows the value over the whole window in digits a quarter of its height or more, in
// the tolerance colour with the limits; grey and marked while the link is lost.
TEST(OperatorView, LargeDigitsColouredByToleranceAndGreyWhenTheLinkIsLost) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::vector<double> history = History(1234, 0);
    window.SetRollAxis(0, 4096, 0, kPixelAxis);
    window.PlotRoll(history.data(), history.size());
    window.SetInt(Ctl::PixelValueDisplay, 1234);
    window.SetBackground(Ctl::PixelValueDisplay, 0x008000);
    QTest::keyClick(&window, Qt::Key_F8);
    ASSERT_TRUE(window.OperatorViewShown());
    OperatorView* view = window.Operator();
    for (QSize size : {QSize(1280, 800), QSize(780, 548)}) {
        window.resize(size);
        QCoreApplication::processEvents();
        view->Refresh();
        EXPECT_EQ(view->geometry(), window.rect());
        QLabel* value = view->ValueLabel();
        EXPECT_EQ(value->text(), "1234");
        const int digits = QFontMetrics(value->font()).tightBoundingRect("1234").height();
        EXPECT_GE(digits, window.height() / 4) << size.width();
        EXPECT_LE(QFontMetrics(value->font()).horizontalAdvance("1234"), window.width());
    }
    EXPECT_EQ(view->palette().color(QPalette::Window), QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(view->LimitsLabel()->text(), "Limits: 900 ... 1100 pixel");

    // VIDEO: the roll chart stands still; the value and colour are the displays', and the
    // band of the RUN before is not shown with them.
    window.ShowRollChart(false);
    window.SetInt(Ctl::PixelValueDisplay, 1500);
    window.SetBackground(Ctl::PixelValueDisplay, 0xFF0000);
    view->Refresh();
    EXPECT_EQ(view->ValueLabel()->text(), "1500");
    EXPECT_EQ(view->LimitsLabel()->text(), "");
    window.ShowRollChart(true);

    // The lost link's line fits a small window whole.
    window.resize(780, 548);
    window.ShowLinkLost("connection lost at 10:00:00");
    view->Refresh();
    EXPECT_TRUE(view->LinkLabel()->text().startsWith("LINK LOST"))
        << view->LinkLabel()->text().toStdString();
    EXPECT_LE(QFontMetrics(view->LinkLabel()->font()).horizontalAdvance(view->LinkLabel()->text()),
              view->width());
    EXPECT_EQ(view->palette().color(QPalette::WindowText), QColor(0x90, 0x90, 0x90));
    EXPECT_EQ(view->palette().color(QPalette::Window), QColor(Qt::white));
    QTest::keyClick(&window, Qt::Key_F8);
    EXPECT_FALSE(window.OperatorViewShown());
}

}  // namespace
}  // namespace kvor::app

namespace kvor::app {
namespace {

// The video graph read at the mouse, written as `kvor-cli video` writes it, and a chart
// picture at the export size whatever the window's.
// Ctrl+C copies the values from the chart or the window; the log with the focus copies its
// own selection instead.
TEST(CopyValues, CtrlCCopiesTheValuesUnlessATextHasTheFocus) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    window.SetInt(Ctl::PixelValueDisplay, 1234);
    QGuiApplication::clipboard()->clear();
    auto* roll = window.Find<QCustomPlot>("RollChart");
    roll->setFocus();
    QTest::keyClick(roll, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), window.CurrentValuesText());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("1234"));

    QPlainTextEdit* log = window.ConnectionLog();
    log->setPlainText("TRY TO CONNECT! ...");
    log->selectAll();
    log->setFocus();
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "TRY TO CONNECT! ...");
}

TEST(VideoGraph, ReadOutExportAndPicturesAtTheirOwnSize) {
    test::TempDir dir;
    MainWindow window;
    window.resize(780, 548);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QString why;
    EXPECT_FALSE(window.ExportVideoSignal(QString::fromStdString(dir.File("none.csv")), &why));
    EXPECT_TRUE(why.contains("no video signal")) << why.toStdString();
    EXPECT_TRUE(window.VideoReadoutAt(100).isEmpty());

    std::vector<std::uint16_t> samples(256), threshold(256, 120);
    std::vector<double> x(256);
    for (int i = 0; i < 256; ++i) {
        samples[i] = static_cast<std::uint16_t>(i * 3 % 250);
        x[i] = 1.0 + i * 8.0;
    }
    window.ShowRollChart(false);
    window.PlotVideo(samples.data(), threshold.data(), x.data(), 256);
    EXPECT_EQ(window.VideoReadoutAt(x[10] + 2.5), "Pixel 81   intensity 30   threshold 120");
    EXPECT_EQ(window.VideoReadoutAt(-50), "Pixel 1   intensity 0   threshold 120");
    EXPECT_EQ(window.VideoReadoutAt(99999), "Pixel 2041   intensity 15   threshold 120");
    // With the sensor's slope (10 um a pixel) and offset (35 mm): millimetres as well.
    window.SetVideoScale(10.0, 35000.0);
    EXPECT_EQ(window.VideoReadoutAt(x[10]), "Pixel 81 (35.810 mm)   intensity 30   threshold 120");

    const QString csv = QString::fromStdString(dir.File("video.csv"));
    ASSERT_TRUE(window.ExportVideoSignal(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 257);
    EXPECT_EQ(lines[0], "sample,pixel,value,threshold");  // as kvor-cli video
    EXPECT_EQ(lines[11], "10,81,30,120");
    EXPECT_FALSE(window.ExportVideoSignal(QString::fromStdString(dir.File("no/dir/v.csv"))));

    EXPECT_GE(window.ExportSize().width(), 1600);
    const QString png = QString::fromStdString(dir.File("video.png"));
    ASSERT_TRUE(window.SaveChartImage(png));
    EXPECT_EQ(QImage(png).size(), window.ExportSize());
    window.SetExportSize({2000, 1000});
    ASSERT_TRUE(window.SaveChartImage(png));
    EXPECT_EQ(QImage(png).size(), QSize(2000, 1000));
}

}  // namespace
}  // namespace kvor::app

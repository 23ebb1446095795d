// Recordings opened again in the window: each of the three kinds of file gives the statistics
// worked out here from the values written, over the whole recording and over a zoomed part;
// a cut or foreign file says which line and why.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QFile>
#include <QSet>
#include <QTest>
#include <cmath>

#include "app/MainWindow.h"
#include "app/RecordingViewer.h"
#include "recorder/RecorderFile.h"
#include "support/TempDir.h"

namespace kvor::app {
namespace {

// Reference figures that the tests work out themselves, so the viewer's statistics are compared
// with an independent calculation.
struct Expected {
    std::size_t count;
    double mean, sd, cp, cpk;
};

// Mean, sample standard deviation and capability, the plain two-pass way.
Expected Worked(const std::vector<double>& v, double lower, double upper) {
    double sum = 0;
    for (double x : v) sum += x;
    const double mean = sum / double(v.size());
    double squares = 0;
    for (double x : v) squares += (x - mean) * (x - mean);
    // Dividing by n - 1 needs at least two values; the callers pass 60 for the whole recording and
    // 30 for the zoomed part.
    const double sd = std::sqrt(squares / double(v.size() - 1));
    // Cp sets the width between the limits against six deviations. Cpk takes the limit nearer to
    // the mean: with limits 900 and 1100 and a mean of 1010, that is 90 over three deviations.
    return {v.size(), mean, sd, (upper - lower) / (6 * sd),
            std::min(upper - mean, mean - lower) / (3 * sd)};
}

// True only if the file opened and took the full byte count. Without the Text flag Qt leaves line
// ends alone, so the bytes on disk are the ones given.
bool Write(const std::string& path, const std::string& bytes) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly) && f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

class RecordingViewerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Collects the message texts in order, so a test can assert on them or on there being
        // none.
        window.SetMessageHook([this](const QString&, const QString& text) { messages << text; });
    }
    void ExpectStatistics(RecordingViewer* viewer, const Expected& e, const char* what) {
        const recorder::Statistics s = viewer->VisibleStatistics();
        EXPECT_EQ(s.count, e.count) << what;
        EXPECT_NEAR(s.mean, e.mean, 1e-9) << what;
        EXPECT_NEAR(s.deviation, e.sd, 1e-9) << what;
        // Guards the dereferences below. An ASSERT leaves only this helper, so the calling test
        // carries on.
        ASSERT_TRUE(s.cp && s.cpk) << what;
        EXPECT_NEAR(*s.cp, e.cp, 1e-6) << what;
        EXPECT_NEAR(*s.cpk, e.cpk, 1e-6) << what;
        EXPECT_TRUE(viewer->StatisticsText().contains(QStringLiteral("In view: %1 values").arg(e.count)))
            << viewer->StatisticsText().toStdString();
    }

    // Declared before the window and therefore destroyed after it.
    test::TempDir dir;
    MainWindow window;
    QStringList messages;
};

TEST_F(RecordingViewerTest, EachKindGivesTheStatisticsOfWhatIsInView) {
    // 60 values, one a second, a slow wave with a step; in millimetres for the two files of
    // a calibrated sensor, in pixels for the roll history.
    std::vector<double> mm, px;
    // Rounding keeps the pixels whole, so each file format can hold them exactly. Row 30, for
    // example, is 1000 - 6 + 15 = 1009 px, which becomes 35 + 10.09 = 45.09 mm.
    for (int i = 0; i < 60; ++i) {
        px.push_back(1000 + std::round(20 * std::sin(i / 5.0)) + (i >= 30 ? 15 : 0));
        mm.push_back(35.0 + px.back() * 10 / 1000.0);
    }
    std::string recorderBytes = recorder::RecorderHeaderText({"12-17-2026", "10:00:00", 1, 60, 35000, 163840}, 0);
    std::string csv = "time_ms,value_px,value_mm,in_tolerance\n";
    std::string roll = "Time (UTC),Samples,Upper band [pixel],Lower band [pixel],Value [pixel]\n";
    for (int i = 0; i < 60; ++i) {
        measure::MeasurementFrame f{};
        f.value = static_cast<std::uint16_t>(px[i]);
        // Rounded rather than cut off, because a product such as 45.09 * 1000 may land just below
        // the whole number.
        f.valueUm = static_cast<std::uint32_t>(std::lround(mm[i] * 1000));
        char clock[16], iso[40];
        std::snprintf(clock, sizeof clock, "10:%02d:%02d", i / 60, i % 60);
        std::snprintf(iso, sizeof iso, "2026-12-17T10:%02d:%02d.000Z", i / 60, i % 60);
        recorderBytes += recorder::RecorderRowText(clock, f);
        // std::to_string writes six decimals and the millimetre values have only two, so nothing
        // is lost against the 1e-9 tolerance.
        csv += std::to_string(1'700'000'000'000LL + i * 1000) + "," + std::to_string(int(px[i])) +
               "," + std::to_string(mm[i]) + ",1\n";
        // The band columns carry 1100 and 900, the same limits the roll history case expects
        // below.
        roll += std::string(iso) + ",5,1100,900," + std::to_string(int(px[i])) + "\n";
    }
    struct Case {
        const char* name;
        std::string bytes;
        // Refers to mm or px above, which must outlive the cases.
        const std::vector<double>& values;
        double lower, upper;
        // When true, the test sets no limits, and Cp and Cpk come out right only if the viewer
        // took them from the file.
        bool limitsInFile;
    };
    const Case cases[] = {
        {"RECORD.DAT", recorderBytes, mm, 44.5, 45.5, false},
        {"measure.csv", csv, mm, 44.5, 45.5, false},
        {"roll-history.csv", roll, px, 900, 1100, true},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.name);
        ASSERT_TRUE(Write(path, c.bytes));
        RecordingViewer* viewer = window.OpenRecording(QString::fromStdString(path));
        ASSERT_NE(viewer, nullptr) << c.name << " " << messages.join("|").toStdString();
        if (!c.limitsInFile) viewer->SetLimits(c.lower, c.upper);
        ExpectStatistics(viewer, Worked(c.values, c.lower, c.upper), c.name);
        // Zoomed to seconds 30 to 59: the values after the step only.
        viewer->Plot()->xAxis->setRange(29.5, 59.5);
        // The range ends lie half a second away from the nearest values, so exactly 30 of them are
        // in view.
        ExpectStatistics(viewer,
                         Worked({c.values.begin() + 30, c.values.end()}, c.lower, c.upper), c.name);
        viewer->ShowAll();
        EXPECT_EQ(viewer->VisibleStatistics().count, 60u) << c.name;
        EXPECT_EQ(viewer->Plot()->graph(0)->data()->size(), 60) << c.name;
        viewer->close();
    }
    EXPECT_TRUE(messages.isEmpty());
}

// A flat recording and a single row: the value axis gets a range its labels can step
// through, the row is drawn (as a dot), and neither lies on the plot's frame.
TEST_F(RecordingViewerTest, AFlatRecordingAndASingleRowAreDrawnInsideTheFrame) {
    // Two equal rows have no spread in value; a single row has no extent in time either.
    for (int rows : {2, 1}) {
        SCOPED_TRACE(rows);
        std::string bytes =
            recorder::RecorderHeaderText({"12-18-2026", "10:00:00", 1, 3, 35000, 204800}, 0);
        measure::MeasurementFrame f{};
        f.value = 900;
        // 46.25 mm, the height that the value axis must enclose below.
        f.valueUm = 46250;
        bytes += recorder::RecorderRowText("10:00:01", f);
        if (rows == 2) bytes += recorder::RecorderRowText("10:00:02", f);
        const std::string path = dir.File("flat.dat");
        ASSERT_TRUE(Write(path, bytes));
        RecordingViewer* viewer = window.OpenRecording(QString::fromStdString(path));
        ASSERT_NE(viewer, nullptr) << messages.join("|").toStdString();
        QCustomPlot* plot = viewer->Plot();
        // Tick labels and layout rectangles are worked out during a replot, so this comes before
        // they are read.
        plot->replot();
        const QCPRange x = plot->xAxis->range(), y = plot->yAxis->range();
        // The time axis counts seconds from the first row: the rows lie at 0 and, when there are
        // two, at 1. Strict comparisons keep them off the frame.
        EXPECT_LT(x.lower, 0.0);
        EXPECT_GT(x.upper, rows - 1.0);
        EXPECT_LT(y.lower, 46.25);
        EXPECT_GT(y.upper, 46.25);
        // Tick labels that differ from each other.
        const QVector<QString> labels = plot->yAxis->tickVectorLabels();
        ASSERT_GE(labels.size(), 2);
        // A set drops duplicates, so equal sizes mean that no label occurs twice.
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
        // One point has no line segment to draw, so only a scatter shape makes it visible.
        EXPECT_NE(plot->graph(0)->scatterStyle().shape(), QCPScatterStyle::ssNone);
        // The legend covers no row.
        EXPECT_FALSE(plot->legend->outerRect().intersects(plot->axisRect()->rect()));
        viewer->close();
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(RecordingViewerTest, ACutOrForeignFileSaysWhichLineAndWhy) {
    std::string recorderBytes = recorder::RecorderHeaderText({"12-17-2026", "10:00:00", 1, 3, 0, 0}, 0);
    measure::MeasurementFrame f{};
    f.value = 1000;
    // One whole row, then a line that stops in its second field with no line end.
    recorderBytes += recorder::RecorderRowText("10:00:00", f) + "10:00:01\t10";
    ASSERT_TRUE(Write(dir.File("cut.dat"), recorderBytes));
    ASSERT_TRUE(Write(dir.File("photo.png"), "\x89PNG\r\n\x1a\n...."));
    EXPECT_EQ(window.OpenRecording(QString::fromStdString(dir.File("cut.dat"))), nullptr);
    EXPECT_EQ(window.OpenRecording(QString::fromStdString(dir.File("photo.png"))), nullptr);
    // This name was never written, so opening it must fail.
    EXPECT_EQ(window.OpenRecording(QString::fromStdString(dir.File("absent.csv"))), nullptr);
    // One message for each refused file, in the order of the calls; the indexes below rely on it.
    ASSERT_EQ(messages.size(), 3);
    // Lines are counted from 1 with the header included, so the cut line, second after the header,
    // is the ninth.
    EXPECT_TRUE(messages[0].contains("line 9: 2 fields where a row has 6 (the file ends inside this line)"))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[1].contains("line 1: not a recording")) << messages[1].toStdString();
    EXPECT_TRUE(messages[2].contains("cannot be opened")) << messages[2].toStdString();
}

}  // namespace
}  // namespace kvor::app

// How the user looks at the charts: the roll chart's view (the last 100 samples or the
// history of a span of time), a pause that freezes what is shown while acquisition goes on,
// and the user's own zoom and pan with a double click back to the automatic range.
#include <qcustomplot.h>

#include <QComboBox>
#include <QDateTime>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <cmath>

#include "app/MainWindow.h"
#include "core/DateTime.h"
#include "ui_MainWindow.h"

namespace kvor::app {

using namespace core;

namespace {

constexpr const char* kTimeAxis = "Time [s]";
constexpr const char* kSampleAxis = "Sample [n]";
constexpr double kSampleAxisMax = 100.0;

// The chart's clock: seconds since the window was made.
double ChartSeconds() {
    static const double start = core::SteadySeconds();
    return core::SteadySeconds() - start;
}

measure::RollSpan SpanOf(MainWindow::RollView view) {
    return static_cast<measure::RollSpan>(static_cast<int>(view) - 1);
}

}  // namespace

// The view chooser, the pause button and the chart menu stand at the end of the status line.
void MainWindow::SetUpChartBar() {
    timelineClock_ = ChartSeconds;
    ChartSeconds();  // the chart's time begins with the window, before any sample comes
    rollView_ = new QComboBox(ui_->MainArea);
    rollView_->setObjectName(QStringLiteral("RollView"));
    rollView_->addItems({QStringLiteral("100 samples"), QStringLiteral("10 s"),
                         QStringLiteral("1 min"), QStringLiteral("10 min")});
    rollView_->setAccessibleName(QStringLiteral("Roll chart view"));
    rollView_->setToolTip(
        QStringLiteral("What the roll chart shows: the last 100 samples, or the history of\n"
                       "the last 10 seconds, minute or 10 minutes (time in seconds before now)."));
    rollView_->setFocusPolicy(Qt::TabFocus);
    connect(rollView_, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetRollView(static_cast<RollView>(index)); });

    pause_ = new QToolButton(ui_->MainArea);
    pause_->setObjectName(QStringLiteral("BTNPause"));
    pause_->setCheckable(true);
    pause_->setText(QStringLiteral("Pause"));
    pause_->setAccessibleName(QStringLiteral("Pause charts"));
    pause_->setToolTip(QStringLiteral("Freezes the charts while acquisition goes on (Space)."));
    connect(pause_, &QToolButton::toggled, this, [this](bool on) { SetPaused(on); });
    // Space pauses where it means nothing else: on a chart that has the focus (a click gives
    // it), and on the Pause button itself. A focused field, list or button keeps its Space.
    for (QWidget* chart : {Control(Ctl::RollChart), Control(Ctl::VideoGraph)}) {
        if (!chart) continue;
        chart->setFocusPolicy(Qt::ClickFocus);
        auto* space = new QShortcut(QKeySequence(Qt::Key_Space), chart);
        space->setObjectName(QStringLiteral("PauseShortcut"));
        space->setContext(Qt::WidgetShortcut);
        connect(space, &QShortcut::activated, this, [this] { SetPaused(!paused_); });
    }

    fullRangeButton_ = new QToolButton(ui_->MainArea);
    fullRangeButton_->setObjectName(QStringLiteral("BTNFullRange"));
    fullRangeButton_->setCheckable(true);
    fullRangeButton_->setText(QStringLiteral("Full range"));
    fullRangeButton_->setAccessibleName(QStringLiteral("Roll chart full range"));
    fullRangeButton_->setToolTip(
        QStringLiteral("On: the value axis shows the sensor's whole range.\nOff: it follows the "
                       "values, with the tolerance band while they are near it."));
    connect(fullRangeButton_, &QToolButton::toggled, this, [this](bool on) { SetFullRange(on); });

    chartMenu_ = new QToolButton(ui_->MainArea);
    chartMenu_->setObjectName(QStringLiteral("ChartMenu"));
    chartMenu_->setText(QStringLiteral("Chart"));
    chartMenu_->setAccessibleName(QStringLiteral("Chart menu"));
    chartMenu_->setToolTip(QStringLiteral("Save or copy what the charts show; help and about."));
    chartMenu_->setPopupMode(QToolButton::InstantPopup);
    chartMenu_->setMenu(new QMenu(chartMenu_));
    SetUpChartMenu(chartMenu_->menu());

    ui_->StatusLayout->addWidget(rollView_);
    ui_->StatusLayout->addWidget(pause_);
    ui_->StatusLayout->addWidget(fullRangeButton_);
    ui_->StatusLayout->addWidget(chartMenu_);
}

void MainWindow::SetUpChartInteraction(QCustomPlot* plot) {
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    plot->axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    PlotRanges* ranges = plot == ui_->RollChart ? &rollRanges_ : &videoRanges_;
    connect(plot, &QCustomPlot::mouseWheel, this, [ranges] { ranges->user = true; });
    connect(plot, &QCustomPlot::mouseMove, this, [ranges](QMouseEvent* e) {
        if (e->buttons() & Qt::LeftButton) ranges->user = true;
    });
    connect(plot, &QCustomPlot::mouseDoubleClick, this, [this, plot](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton) AutoRange(plot);
    });
}

MainWindow::RollView MainWindow::CurrentRollView() const {
    return static_cast<RollView>(rollView_->currentIndex());
}

void MainWindow::SetRollView(RollView view) {
    if (rollView_->currentIndex() != static_cast<int>(view)) {
        rollView_->setCurrentIndex(static_cast<int>(view));  // comes back here
        return;
    }
    QCustomPlot* roll = ui_->RollChart;
    const bool samples = view == RollView::Samples;
    rollRanges_.xMin = samples ? 0.0 : -measure::kRollSpanSeconds[static_cast<int>(SpanOf(view))];
    rollRanges_.xMax = samples ? kSampleAxisMax : 0.0;
    SetXAxisName(roll, QString::fromLatin1(samples ? kSampleAxis : kTimeAxis));
    for (int i = 0; i < roll->graphCount(); ++i) roll->graph(i)->data()->clear();
    roll_.valuesChanged = !roll_.values.empty();
    AutoRange(roll);
}

void MainWindow::SetPaused(bool paused) {
    if (paused != pause_->isChecked()) {
        pause_->setChecked(paused);  // comes back here
        return;
    }
    paused_ = paused;
    pausedAt_ = timeline_.NewestTime();
    pause_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    if (!paused) QueueReplot(rollReplot_);
}

void MainWindow::SetFullRange(bool full) {
    if (full != fullRangeButton_->isChecked()) {
        fullRangeButton_->setChecked(full);  // comes back here
        return;
    }
    fullRange_ = full;
    AutoRange(ui_->RollChart);
}

bool MainWindow::UserRange(const QCustomPlot* plot) const {
    return plot == ui_->RollChart ? rollRanges_.user : videoRanges_.user;
}

void MainWindow::AutoRange(QCustomPlot* plot) {
    if (plot == ui_->RollChart) {
        rollRanges_.user = false;
        plot->xAxis->setRange(rollRanges_.xMin, rollRanges_.xMax);
        plot->yAxis->setRange(roll_.minimum, roll_.maximum);
        FollowRollData();
        QueueReplot(rollReplot_);
        return;
    }
    videoRanges_.user = false;
    plot->xAxis->setRange(videoRanges_.xMin, videoRanges_.xMax);
    double top = 255.0;  // the video full scale of an unidentified sensor
    for (int i = 0; i < plot->graphCount(); ++i) {
        bool found = false;
        const QCPRange values = plot->graph(i)->getValueRange(found);
        if (found) top = std::max(top, values.upper * 1.05);
    }
    plot->yAxis->setRange(0.0, top);
    QueueReplot(videoReplot_);
}

void MainWindow::SetRollUnits(double mmPerPixel, double mmAtZero) {
    mmPerPixel_ = mmPerPixel;
    mmAtZero_ = mmAtZero;
}

// Whether the history takes samples of that many traces, in the value axis's unit now:
// pixels and millimetres are not drawn on one axis, so at a change of unit what the history
// holds is taken over into the new unit (or, without the sensor's scale, begun anew).
bool MainWindow::TimelineTakes(std::size_t traces) {
    if (traces != measure::kRollTraces) return false;
    if (roll_.name == timelineUnit_) return true;
    const auto isMm = [](const std::string& name) { return name == measure::kAxisMm; };
    const auto isPixel = [](const std::string& name) { return name == measure::kAxisPixel; };
    if (mmPerPixel_ > 0.0 && isPixel(timelineUnit_) && isMm(roll_.name)) {
        timeline_.Map(mmPerPixel_, mmAtZero_);
    } else if (mmPerPixel_ > 0.0 && isMm(timelineUnit_) && isPixel(roll_.name)) {
        timeline_.Map(1.0 / mmPerPixel_, -mmAtZero_ / mmPerPixel_);
    } else {
        timeline_.Clear();
    }
    timelineUnit_ = roll_.name;
    return true;
}

void MainWindow::AddRollSample(const double* sample, std::size_t traces) {
    if (!TimelineTakes(traces)) return;
    std::array<double, measure::kRollTraces> s;
    std::copy(sample, sample + traces, s.begin());
    timeline_.Push(timelineClock_(), QDateTime::currentMSecsSinceEpoch(), s);
}

// Each sample at the moment its frame came: the chart's clock and the wall clock are read
// once for the batch and each sample's age taken off.
void MainWindow::AddRollSamples(const double* times, const double* samples, std::size_t count,
                                std::size_t traces) {
    if (count == 0 || !TimelineTakes(traces)) return;
    const double steadyNow = core::SteadySeconds();
    const double clock = timelineClock_();
    const qint64 wallMs = QDateTime::currentMSecsSinceEpoch();
    std::array<double, measure::kRollTraces> s;
    for (std::size_t i = 0; i < count; ++i) {
        const double age = std::max(0.0, steadyNow - times[i]);
        std::copy(samples + i * traces, samples + (i + 1) * traces, s.begin());
        timeline_.Push(clock - age, wallMs - std::llround(age * 1000.0), s);
    }
}

// The span ending with the newest sample, one column per pixel of the plot: each trace is
// drawn from its smallest to its largest value in the column, so a single spike among
// thousands of samples still shows. A stretch without samples leaves a gap.
void MainWindow::DrawRollTimeline() {
    QCustomPlot* roll = ui_->RollChart;
    const measure::RollSpan span = SpanOf(CurrentRollView());
    const int columns = std::max(1, roll->axisRect()->width());
    const std::vector<measure::RollColumn> cols =
        timeline_.Decimate(span, timeline_.NewestTime(), columns);
    // A pause of the link longer than this shows as a gap; columns left empty by the rate
    // alone do not.
    const double gap =
        std::max(0.25, 4.0 * measure::kRollSpanSeconds[static_cast<int>(span)] / columns);
    for (int trace = 0; trace < roll->graphCount() && trace < int(measure::kRollTraces); ++trace) {
        QVector<QCPGraphData> points;
        points.reserve(static_cast<qsizetype>(cols.size() * 2 + 16));
        double previous = 0.0;
        for (const measure::RollColumn& c : cols) {
            if (!points.isEmpty() && c.time - previous > gap)
                points.append(QCPGraphData((previous + c.time) / 2, std::nan("")));
            points.append(QCPGraphData(c.time, c.min[trace]));
            if (c.max[trace] != c.min[trace]) points.append(QCPGraphData(c.time, c.max[trace]));
            previous = c.time;
        }
        roll->graph(trace)->data()->set(points, true);
    }
    roll_.valuesChanged = false;
}

}  // namespace kvor::app

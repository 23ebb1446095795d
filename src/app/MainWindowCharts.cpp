// The three graphs of the main window on QCustomPlot. Data change per frame; painting is
// queued and paced so that drawing never holds up the link.
#include <qcustomplot.h>

#include <QTimer>
#include <algorithm>

#include "app/MainWindow.h"
#include "ui_MainWindow.h"

namespace kvor::app {

namespace {

QColor Rgb(std::uint32_t rgb) { return QColor::fromRgb(rgb); }

constexpr int kFrameMs = MainWindow::kFrameMs;

constexpr std::uint32_t kDarkGreen = 0x008000;
constexpr std::uint32_t kRed = 0xFF0000;

// Traces of the roll chart: the band (two), the teach value, and three value traces.
constexpr std::uint32_t kRollColours[6] = {kDarkGreen, kDarkGreen, 0x000000, kRed, kRed, kRed};

// A cursor of the evaluation-window graph: a line from the axis up to its height.
QCPItemLine* MakeCursorLine(QCustomPlot* plot, int cursor) {
    auto* line = new QCPItemLine(plot);
    line->setObjectName(QStringLiteral("cursor%1").arg(cursor));
    static const QColor kCursorColours[4] = {QColor(0, 0, 0), QColor(0, 0, 255), QColor(0, 0, 255),
                                             QColor(0, 0, 255)};
    line->setPen(QPen(kCursorColours[(cursor - 1) & 3], 2));
    line->setHead(QCPLineEnding::esDisc);
    return line;
}

// A plot's replot timer: a frame time after it is started, the plot is drawn with the data
// it holds by then.
QTimer* MakeReplotTimer(QCustomPlot* plot) {
    auto* timer = new QTimer(plot);
    timer->setObjectName(QStringLiteral("replotPacer"));
    timer->setSingleShot(true);
    timer->setInterval(kFrameMs);
    QObject::connect(timer, &QTimer::timeout, plot,
                     [plot] { plot->replot(QCustomPlot::rpQueuedReplot); });
    return timer;
}

}  // namespace

// The charts' look while no sensor has filled them: pixel axes of an unidentified sensor
// (4096 pixels, video full scale 255), the evaluation window from 0 to 1 high.
void MainWindow::SetUpChartFrames() {
    constexpr double kPixels = 4096.0;
    QCustomPlot* roll = ui_->RollChart;
    roll->xAxis->setRange(0.0, 100.0);
    // The value axis shows fixed-point numbers at the precision of its unit; whole pixels
    // until a sensor says otherwise.
    roll_.maximum = kPixels;
    roll->yAxis->setRange(roll_.minimum, roll_.maximum);
    roll->yAxis->setNumberFormat(QStringLiteral("f"));
    roll->yAxis->setNumberPrecision(roll_.precision);
    connect(roll, &QCustomPlot::beforeReplot, this, [this] { ApplyRoll(); });
    QCustomPlot* video = ui_->VideoGraph;
    video->xAxis->setRange(1.0, kPixels);
    video->yAxis->setRange(0.0, 255.0);
    video->addGraph()->setPen(QPen(Rgb(kRed)));        // intensity per pixel
    video->addGraph()->setPen(QPen(Rgb(kDarkGreen)));  // threshold
    ui_->WindowGraph->xAxis->setRange(1.0, kPixels);
    ui_->WindowGraph->yAxis->setRange(0.0, 1.0);
    ui_->WindowGraph->yAxis->setVisible(false);
    ui_->WindowGraph->axisRect()->setAutoMargins(QCP::msLeft | QCP::msBottom);
    // Traces are drawn as plain polylines: at a few hundred points and pens of 1 to 1.5
    // pixels the joins look the same, and a replot costs a third. A replot does not paint
    // the graph there and then: it joins the window's next (paced) paint.
    for (QCustomPlot* plot : {roll, video, ui_->WindowGraph}) {
        plot->setPlottingHint(QCP::phFastPolylines, true);
        plot->setPlottingHint(QCP::phImmediateRefresh, false);
    }
    rollReplot_ = MakeReplotTimer(roll);
    videoReplot_ = MakeReplotTimer(video);
    windowReplot_ = MakeReplotTimer(ui_->WindowGraph);
}

// Queues a replot of a plot at the next frame time. Requests in between only change the
// data the frame will show.
void MainWindow::QueueReplot(QTimer* replot) {
    if (!replot->isActive()) replot->start();
}

void MainWindow::SetRollTraceStyles() {
    QCustomPlot* roll = ui_->RollChart;
    while (roll->graphCount() < 6) roll->addGraph();
    for (int i = 0; i < 6; ++i) {
        roll->graph(i)->setPen(QPen(Rgb(kRollColours[i]), i < 3 ? 1.5 : 1.0));
        roll->graph(i)->setLineStyle(QCPGraph::lsLine);
    }
}

void MainWindow::SetWindowAxis(double minimum, double maximum) {
    ui_->WindowGraph->xAxis->setRange(minimum, maximum);
    QueueReplot(windowReplot_);
}

void MainWindow::SetWindowCursor(int cursor, double x, double y) {
    QCPItemLine*& line = windowCursors_[static_cast<std::size_t>((cursor - 1) & 3)];
    if (!line) line = MakeCursorLine(ui_->WindowGraph, cursor);
    line->start->setCoords(x, 0.0);
    line->end->setCoords(x, y);
    QueueReplot(windowReplot_);
}

// Every frame deletes the rectangles and draws its own; the rectangles are hidden and
// drawn again rather than destroyed and made anew.
void MainWindow::ClearWindowPlots() {
    QCustomPlot* plot = ui_->WindowGraph;
    for (int i = 0; i < plot->itemCount(); ++i) {
        if (auto* rect = qobject_cast<QCPItemRect*>(plot->item(i))) rect->setVisible(false);
    }
    QueueReplot(windowReplot_);
}

void MainWindow::AddWindowRectangle(double x0, double y0, double x1, double y1, std::uint32_t rgb) {
    QCustomPlot* plot = ui_->WindowGraph;
    QCPItemRect* rect = nullptr;
    for (int i = 0; i < plot->itemCount() && !rect; ++i) {
        auto* r = qobject_cast<QCPItemRect*>(plot->item(i));
        if (r && !r->visible()) rect = r;
    }
    if (!rect) {
        rect = new QCPItemRect(plot);
        rect->setLayer(QStringLiteral("background"));
    }
    rect->topLeft->setCoords(x0, y1);
    rect->bottomRight->setCoords(x1, y0);
    rect->setPen(QPen(Rgb(rgb)));
    rect->setBrush(QBrush(Rgb(rgb)));
    rect->setVisible(true);
    QueueReplot(windowReplot_);
}

// Every VIDEO frame: the points of the last frame are rewritten in place, pixel positions
// (sorted) as keys.
void MainWindow::PlotVideo(const std::uint16_t* samples, const std::uint16_t* threshold,
                           const double* xTable, std::size_t count) {
    QCustomPlot* video = ui_->VideoGraph;
    QCPGraphDataContainer& intensity = *video->graph(0)->data();
    QCPGraphDataContainer& line = *video->graph(1)->data();
    const int points = static_cast<int>(count);
    if (intensity.size() != points || line.size() != points) {
        const QVector<QCPGraphData> blank(points);
        intensity.set(blank, true);
        line.set(blank, true);
    }
    // The value axis grows to the brightest sample seen, so a full-scale line stays inside,
    // and always holds the threshold line: the user sets the threshold against it, also
    // while the signal stays below.
    double top = video->yAxis->range().upper;
    auto i = intensity.begin();
    auto t = line.begin();
    for (std::size_t k = 0; k < count; ++k, ++i, ++t) {
        i->key = t->key = xTable[k];
        i->value = samples[k];
        t->value = threshold[k];
        top = std::max({top, double(samples[k]) * 1.05, double(threshold[k]) * 1.05});
    }
    video->yAxis->setRangeUpper(top);
    QueueReplot(videoReplot_);
}

void MainWindow::SetVideoAxis(double minimum, double maximum) {
    ui_->VideoGraph->xAxis->setRange(minimum, maximum);
    QueueReplot(videoReplot_);
}

// RUN sets the axis with every frame, mostly as it is: only a change goes to the chart,
// whose axis lays out its labels anew for it.
void MainWindow::SetRollAxis(double minimum, double maximum, int precision, std::string_view name) {
    if (minimum != roll_.minimum || maximum != roll_.maximum || precision != roll_.precision ||
        name != roll_.name) {
        roll_.minimum = minimum;
        roll_.maximum = maximum;
        roll_.precision = precision;
        roll_.name.assign(name);
        roll_.axisChanged = true;
    }
    QueueReplot(rollReplot_);
}

void MainWindow::PlotRoll(const double* values, std::size_t count) {
    roll_.values.assign(values, values + count);
    roll_.valuesChanged = true;
    QueueReplot(rollReplot_);
}

// Just before the roll chart is drawn: six interleaved traces, oldest sample first; sample k
// is drawn at x = k, so the newest stands at the right end. The points are rewritten in
// place once the traces have them.
// The value axis name stands along the chart's height, which shrinks with the window and
// with every display shown above it: 7 points at most, smaller (down to 5) where the name
// would be cut.
void MainWindow::FitRollAxisName() {
    QCustomPlot* roll = ui_->RollChart;
    QCPAxis* axis = roll->yAxis;
    const QMargins margins = roll->axisRect()->margins();
    const double room = roll->height() - margins.top() - margins.bottom();
    QFont font = axis->labelFont();
    double size = 7.0;
    for (; size > 5.0; size -= 0.5) {
        font.setPointSizeF(size);
        if (QFontMetricsF(font).horizontalAdvance(axis->label()) <= room) break;
    }
    font.setPointSizeF(size);
    if (font != axis->labelFont()) axis->setLabelFont(font);
}

void MainWindow::ApplyRoll() {
    QCustomPlot* roll = ui_->RollChart;
    if (roll_.axisChanged) {
        roll_.axisChanged = false;
        QCPAxis* axis = roll->yAxis;
        axis->setRange(roll_.minimum, roll_.maximum);
        axis->setNumberPrecision(roll_.precision);
        axis->setLabel(QString::fromStdString(roll_.name));
    }
    FitRollAxisName();
    if (!roll_.valuesChanged) return;
    roll_.valuesChanged = false;
    if (roll->graphCount() < 6) SetRollTraceStyles();
    const double* values = roll_.values.data();
    const int samples = static_cast<int>(roll_.values.size() / 6);
    for (int trace = 0; trace < 6; ++trace) {
        QSharedPointer<QCPGraphDataContainer> data = roll->graph(trace)->data();
        if (data->size() != samples) {
            QVector<QCPGraphData> points(samples);
            for (int k = 0; k < samples; ++k) points[k] = QCPGraphData(k, values[6 * k + trace]);
            data->set(points, true);
            continue;
        }
        auto point = data->begin();
        for (int k = 0; k < samples; ++k, ++point) point->value = values[6 * k + trace];
    }
}

void MainWindow::ShowRollChart(bool roll) {
    // Hide before show: for a moment both graphs would ask the layout for room, and the
    // window would grow to give it.
    QWidget* shown = roll ? static_cast<QWidget*>(ui_->RollChart) : ui_->VideoGraph;
    QWidget* hidden = roll ? static_cast<QWidget*>(ui_->VideoGraph) : ui_->RollChart;
    hidden->setVisible(false);
    if (roll) SetVisible(Ctl::VideoView, false);
    shown->setVisible(true);
}

}  // namespace kvor::app

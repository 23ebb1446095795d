// The three graphs of the main window on QCustomPlot. Data change per frame; painting is
// queued and paced so that drawing never holds up the link.
#include <qcustomplot.h>

#include <QCoreApplication>
#include <QElapsedTimer>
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

// Paces the repainting of the whole window like the graphs: value displays change with
// every frame, and painting each change would cost more than the link's round trip. A
// repaint asked for within a frame time is postponed to the end of that frame time.
class PaintPacer : public QObject {
  public:
    explicit PaintPacer(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("paintPacer"));
        clock_.start();
        release_.setSingleShot(true);
        QObject::connect(&release_, &QTimer::timeout, this, [this] {
            releasing_ = true;
            QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest),
                                        Qt::LowEventPriority);
        });
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::UpdateRequest) return false;
        const qint64 now = clock_.elapsed();
        if (releasing_ || now - last_ >= kFrameMs) {
            releasing_ = false;
            last_ = now;
            return false;
        }
        if (!release_.isActive()) release_.start(static_cast<int>(kFrameMs - (now - last_)));
        return true;
    }

  private:
    QWidget* window_;
    QElapsedTimer clock_;
    QTimer release_;
    qint64 last_ = -kFrameMs;
    bool releasing_ = false;
};

}  // namespace

// Queues a replot of the plot at the next frame time. Requests in between only change the
// data the frame will show.
void MainWindow::QueueReplot(QCustomPlot* plot) {
    QTimer*& pacer = replotPacers_[plot];
    if (!pacer) {
        pacer = new QTimer(plot);
        pacer->setObjectName(QStringLiteral("replotPacer"));
        pacer->setSingleShot(true);
        pacer->setInterval(kFrameMs);
        QObject::connect(pacer, &QTimer::timeout, plot,
                         [plot] { plot->replot(QCustomPlot::rpQueuedReplot); });
    }
    if (!pacer->isActive()) pacer->start();
}

void MainWindow::SetRollTraceStyles() {
    if (!findChild<QObject*>(QStringLiteral("paintPacer"), Qt::FindDirectChildrenOnly))
        new PaintPacer(this);
    QCustomPlot* roll = ui_->RollChart;
    while (roll->graphCount() < 6) roll->addGraph();
    for (int i = 0; i < 6; ++i) {
        roll->graph(i)->setPen(QPen(Rgb(kRollColours[i]), i < 3 ? 1.5 : 1.0));
        roll->graph(i)->setLineStyle(QCPGraph::lsLine);
    }
}

void MainWindow::SetWindowAxis(double minimum, double maximum) {
    ui_->WindowGraph->xAxis->setRange(minimum, maximum);
    QueueReplot(ui_->WindowGraph);
}

void MainWindow::SetWindowCursor(int cursor, double x, double y) {
    QCPItemLine*& line = windowCursors_[static_cast<std::size_t>((cursor - 1) & 3)];
    if (!line) line = MakeCursorLine(ui_->WindowGraph, cursor);
    line->start->setCoords(x, 0.0);
    line->end->setCoords(x, y);
    QueueReplot(ui_->WindowGraph);
}

// Every frame deletes the rectangles and draws its own; the rectangles are hidden and
// drawn again rather than destroyed and made anew.
void MainWindow::ClearWindowPlots() {
    QCustomPlot* plot = ui_->WindowGraph;
    for (int i = 0; i < plot->itemCount(); ++i) {
        if (auto* rect = qobject_cast<QCPItemRect*>(plot->item(i))) rect->setVisible(false);
    }
    QueueReplot(plot);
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
    QueueReplot(plot);
}

void MainWindow::PlotVideo(const std::uint16_t* samples, const std::uint16_t* threshold,
                           const double* xTable, std::size_t count) {
    QCustomPlot* video = ui_->VideoGraph;
    while (video->graphCount() < 2) video->addGraph();
    QVector<double> x(static_cast<qsizetype>(count)), y(x.size()), t(x.size());
    for (std::size_t i = 0; i < count; ++i) {
        x[static_cast<qsizetype>(i)] = xTable[i];
        y[static_cast<qsizetype>(i)] = samples[i];
        t[static_cast<qsizetype>(i)] = threshold[i];
    }
    video->graph(0)->setPen(QPen(Rgb(kRed)));
    video->graph(0)->setData(x, y, true);
    video->graph(1)->setPen(QPen(Rgb(kDarkGreen)));
    video->graph(1)->setData(x, t, true);
    // The value axis grows to the brightest sample seen, so a full-scale line stays inside.
    double top = video->yAxis->range().upper;
    for (std::size_t i = 0; i < count; ++i) top = std::max(top, double(samples[i]) * 1.05);
    video->yAxis->setRangeUpper(top);
    QueueReplot(video);
}

void MainWindow::SetVideoAxis(double minimum, double maximum) {
    ui_->VideoGraph->xAxis->setRange(minimum, maximum);
    QueueReplot(ui_->VideoGraph);
}

void MainWindow::SetRollAxis(double minimum, double maximum, int precision, std::string_view name) {
    roll_.minimum = minimum;
    roll_.maximum = maximum;
    roll_.precision = precision;
    roll_.name.assign(name);
    roll_.axisChanged = true;
    QueueReplot(ui_->RollChart);
}

void MainWindow::PlotRoll(const double* values, std::size_t count) {
    roll_.values.assign(values, values + count);
    roll_.valuesChanged = true;
    QueueReplot(ui_->RollChart);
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
        axis->setNumberFormat(QStringLiteral("f"));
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
    roll->xAxis->setRange(0.0, 100.0);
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

// The three graphs of the main window on QCustomPlot. Data change per frame; painting is
// queued so that drawing never holds up the link.
#include <qcustomplot.h>

#include "app/MainWindow.h"
#include "ui_MainWindow.h"

namespace kvor::app {

namespace {

QColor Rgb(std::uint32_t rgb) { return QColor::fromRgb(rgb); }

constexpr std::uint32_t kDarkGreen = 0x008000;
constexpr std::uint32_t kRed = 0xFF0000;

// Traces of the roll chart: the band (two), the teach value, and three value traces.
constexpr std::uint32_t kRollColours[6] = {kDarkGreen, kDarkGreen, 0x000000, kRed, kRed, kRed};

QCPItemLine* CursorLine(QCustomPlot* plot, int cursor) {
    const QString name = QStringLiteral("cursor%1").arg(cursor);
    for (int i = 0; i < plot->itemCount(); ++i) {
        if (plot->item(i)->objectName() == name) return static_cast<QCPItemLine*>(plot->item(i));
    }
    auto* line = new QCPItemLine(plot);
    line->setObjectName(name);
    static const QColor kCursorColours[4] = {QColor(0, 0, 0), QColor(0, 0, 255), QColor(0, 0, 255),
                                             QColor(0, 0, 255)};
    line->setPen(QPen(kCursorColours[(cursor - 1) & 3], 2));
    line->setHead(QCPLineEnding::esDisc);
    return line;
}

}  // namespace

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
    ui_->WindowGraph->replot(QCustomPlot::rpQueuedReplot);
}

void MainWindow::SetWindowCursor(int cursor, double x, double y) {
    QCPItemLine* line = CursorLine(ui_->WindowGraph, cursor);
    line->start->setCoords(x, 0.0);
    line->end->setCoords(x, y);
    ui_->WindowGraph->replot(QCustomPlot::rpQueuedReplot);
}

void MainWindow::ClearWindowPlots() {
    QCustomPlot* plot = ui_->WindowGraph;
    for (int i = plot->itemCount() - 1; i >= 0; --i) {
        if (qobject_cast<QCPItemRect*>(plot->item(i))) plot->removeItem(i);
    }
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void MainWindow::AddWindowRectangle(double x0, double y0, double x1, double y1, std::uint32_t rgb) {
    auto* rect = new QCPItemRect(ui_->WindowGraph);
    rect->topLeft->setCoords(x0, y1);
    rect->bottomRight->setCoords(x1, y0);
    rect->setPen(QPen(Rgb(rgb)));
    rect->setBrush(QBrush(Rgb(rgb)));
    rect->setLayer(QStringLiteral("background"));
    ui_->WindowGraph->replot(QCustomPlot::rpQueuedReplot);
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
    video->replot(QCustomPlot::rpQueuedReplot);
}

void MainWindow::SetVideoAxis(double minimum, double maximum) {
    ui_->VideoGraph->xAxis->setRange(minimum, maximum);
    ui_->VideoGraph->replot(QCustomPlot::rpQueuedReplot);
}

void MainWindow::SetRollAxis(double minimum, double maximum, int precision, std::string_view name) {
    QCPAxis* axis = ui_->RollChart->yAxis;
    axis->setRange(minimum, maximum);
    axis->setNumberFormat(QStringLiteral("f"));
    axis->setNumberPrecision(precision);
    axis->setLabel(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    ui_->RollChart->replot(QCustomPlot::rpQueuedReplot);
}

// Six interleaved traces, oldest sample first: sample k is drawn at x = k, so the newest
// stands at the right end.
void MainWindow::PlotRoll(const double* values, std::size_t count) {
    SetRollTraceStyles();
    const qsizetype samples = static_cast<qsizetype>(count / 6);
    for (int trace = 0; trace < 6; ++trace) {
        QVector<double> x(samples), y(samples);
        for (qsizetype k = 0; k < samples; ++k) {
            x[k] = static_cast<double>(k);
            y[k] = values[6 * k + trace];
        }
        ui_->RollChart->graph(trace)->setData(x, y, true);
    }
    ui_->RollChart->xAxis->setRange(0.0, 100.0);
    ui_->RollChart->replot(QCustomPlot::rpQueuedReplot);
}

void MainWindow::ShowRollChart(bool roll) {
    ui_->RollChart->setVisible(roll);
    ui_->VideoGraph->setVisible(!roll);
}

}  // namespace kvor::app

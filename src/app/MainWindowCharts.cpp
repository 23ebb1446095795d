// The three graphs of the main window on QCustomPlot. Data change per frame; painting is
// queued and paced so that drawing never holds up the link.
#include <qcustomplot.h>

#include <QAbstractButton>
#include <QEvent>
#include <QTimer>
#include <algorithm>

#include "app/ChartTips.h"
#include "app/MainWindow.h"
#include "measure/RollAutoRange.h"
#include "ui_MainWindow.h"

namespace kvor::app {

using namespace core;

namespace {

QColor Rgb(std::uint32_t rgb) { return QColor::fromRgb(rgb); }

constexpr int kFrameMs = MainWindow::kFrameMs;

constexpr std::uint32_t kDarkGreen = 0x008000;
constexpr std::uint32_t kRed = 0xFF0000;

// Traces of the roll chart: the band (two), the teach value, and three value traces. The
// three value traces share their red; a line style tells them apart in the legend. B and A
// are what the analog outputs carry (see kRollTraceTips).
constexpr std::uint32_t kRollColours[6] = {kDarkGreen, kDarkGreen, 0x000000, kRed, kRed, kRed};
constexpr Qt::PenStyle kRollStyles[6] = {Qt::SolidLine, Qt::SolidLine, Qt::SolidLine,
                                         Qt::SolidLine, Qt::DashLine,  Qt::DotLine};
constexpr const char* kRollNames[6] = {"Upper limit", "Lower limit", "Teach",
                                       "Value",       "Out B (min)", "Out A (max)"};

// What each trace is, for the roll chart's tooltip.
constexpr const char* kRollTraceTips[6] = {
    "the upper tolerance limit: teach value + upper tolerance",
    "the lower tolerance limit: teach value - lower tolerance",
    "the taught set-point the tolerances are measured from",
    "the measured value",
    "what analog output B carries: by the analog-out mode the held minimum or the value",
    "what analog output A carries: by the analog-out mode the held maximum or the value",
};

constexpr const char* kWindowTip =
    "Evaluation strip: the sensor line from its first to its last pixel.\n"
    "During RUN and VIDEO: black and blue lines at half height - the positions the sensor\n"
    "evaluated (edges or centre); the two other blue lines - evaluation begin and end (E-BEG,\n"
    "E-END); red blocks - the objects found in the line.\n"
    "While stopped: black line - the teach value; blue lines - evaluation begin and end;\n"
    "green block - the tolerance band around the teach value; grey block - the parameter set\n"
    "was read.";

constexpr int kLegendGap = 2;
constexpr double kSettlePixels = 3.0;

// Axis names, tick labels and the legend in at least 8 points, whatever the desktop's font.
constexpr double kChartPoints = 8.0;

QFont ChartFont(const QWidget* plot) {
    QFont font = plot->font();
    font.setPointSizeF(std::max(kChartPoints, font.pointSizeF() - 1.0));
    return font;
}

void SetReadableFonts(QCustomPlot* plot) {
    const QFont font = ChartFont(plot);
    for (QCPAxis* axis : plot->axisRect()->axes()) {
        axis->setTickLabelFont(font);
        axis->setLabelFont(font);
    }
}

// The legend takes a row of its own above the plot, so it never covers a trace.
void SetUpLegend(QCustomPlot* plot) {
    plot->axisRect()->insetLayout()->take(plot->legend);  // it gets a row once there is room
    plot->legend->setVisible(false);
    plot->legend->setFont(ChartFont(plot));
    plot->legend->setIconSize(14, 8);
    plot->legend->setBorderPen(Qt::NoPen);
    plot->legend->setBrush(Qt::NoBrush);
    plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    plot->legend->setWrap(6);
    plot->legend->setRowSpacing(0);
    plot->legend->setColumnSpacing(6);
    plot->legend->setMargins(QMargins(2, 0, 2, 0));
    plot->legend->setLayer(QStringLiteral("legend"));
    for (QCPAxis* axis : plot->axisRect()->axes()) {
        axis->setLabelPadding(2);
        axis->setTickLabelPadding(3);
    }
    // No axis at the top or the right: a small margin there instead of an empty axis's.
    plot->axisRect()->setAutoMargins(QCP::msLeft | QCP::msBottom);
    plot->axisRect()->setMargins(QMargins(0, 10, 12, 0));  // room for the top tick label
    // The time or pixel axis's name for a short plot: in the plot's top right corner, not in a
    // row of its own.
    auto* corner = new QCPItemText(plot);
    corner->setObjectName(QStringLiteral("xAxisCorner"));
    corner->setLayer(QStringLiteral("axes"));
    corner->setClipToAxisRect(false);
    corner->position->setType(QCPItemPosition::ptAxisRectRatio);
    corner->position->setCoords(1.0, 0.0);
    corner->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    corner->setPadding(QMargins(3, 1, 3, 1));
    QColor back = plot->palette().color(QPalette::Base);
    back.setAlpha(200);
    corner->setBrush(back);
    corner->setColor(plot->palette().color(QPalette::Text));
    corner->setFont(ChartFont(plot));
    corner->setVisible(false);
}

QCPItemText* CornerName(QCustomPlot* plot) {
    for (int i = 0; i < plot->itemCount(); ++i) {
        if (plot->item(i)->objectName() == QLatin1String("xAxisCorner"))
            return static_cast<QCPItemText*>(plot->item(i));
    }
    return nullptr;
}

// Where the plot is short (the default window with every display shown), the legend row
// gives its room to the value axis, whose name must stand whole along it.
void ShowLegendRow(QCustomPlot* plot, bool shown) {
    QCPLayoutGrid* layout = plot->plotLayout();
    const bool inRow = layout->rowCount() > 1;
    if (shown == inRow) return;
    plot->legend->setVisible(shown);  // taken out of the layout, it would stay where it was
    if (shown) {
        layout->insertRow(0);
        layout->addElement(0, 0, plot->legend);
        layout->setRowStretchFactor(0, 0.001);
    } else {
        layout->take(plot->legend);
        layout->simplify();
    }
}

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

// Holds back the replots of a plot nobody can see: a hidden chart (the roll chart while the
// video has its place), any chart while the window is minimized. Drawn unseen at the frame
// pace, a RUN left to itself for a day in a minimized window would keep a core busy with
// pictures. The data go on arriving; the plot is drawn once, with the newest, when it shows.
class ReplotWhenSeen : public QObject {
  public:
    explicit ReplotWhenSeen(QCustomPlot* plot) : QObject(plot), plot_(plot) {
        plot->installEventFilter(this);
        if (plot->window() != plot) plot->window()->installEventFilter(this);
    }
    // Replots now when the plot can be seen, else once it can.
    void Replot() {
        held_ = OutOfSight();
        if (!held_) plot_->replot(QCustomPlot::rpQueuedReplot);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (held_ && (event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange))
            Replot();
        return false;
    }

  private:
    bool OutOfSight() const { return !plot_->isVisible() || plot_->window()->isMinimized(); }

    QCustomPlot* plot_;
    bool held_ = false;
};

// A plot's replot timer: a frame time after it is started, the plot is drawn with the data
// it holds by then (or when it shows, see ReplotWhenSeen).
QTimer* MakeReplotTimer(QCustomPlot* plot) {
    auto* timer = new QTimer(plot);
    timer->setObjectName(QStringLiteral("replotPacer"));
    timer->setSingleShot(true);
    timer->setInterval(kFrameMs);
    auto* seen = new ReplotWhenSeen(plot);
    QObject::connect(timer, &QTimer::timeout, seen, [seen] { seen->Replot(); });
    return timer;
}

// Shorter forms of an axis name, longest first: "Measurement-Value [pixel]", "Value [pixel]",
// "[pixel]".
QStringList ShortNames(const QString& name) {
    QStringList names{name};
    const qsizetype unit = name.lastIndexOf(QLatin1Char('['));
    if (unit <= 0) return names;
    const QString head = name.left(unit).trimmed();
    const qsizetype cut = std::max(head.lastIndexOf(QLatin1Char('-')), head.lastIndexOf(QLatin1Char(' ')));
    if (cut >= 0) names << head.mid(cut + 1) + QLatin1Char(' ') + name.mid(unit);
    names << name.mid(unit);
    return names;
}

// The legend's columns: as many entries in a row as fit the chart's width.
int LegendColumns(QCustomPlot* plot) {
    const QFontMetricsF metrics(plot->legend->font());
    const double room = plot->width() - 8;
    const int items = plot->legend->itemCount();
    for (int columns = std::max(1, items); columns > 1; --columns) {
        bool fits = true;
        for (int first = 0; first < items && fits; first += columns) {
            double width = 0;
            for (int i = first; i < std::min(items, first + columns); ++i) {
                auto* item = qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(i));
                const QString name = item ? item->plottable()->name() : QString();
                width += plot->legend->iconSize().width() + plot->legend->iconTextPadding() +
                         metrics.horizontalAdvance(name) + 2 + plot->legend->columnSpacing();
            }
            fits = width <= room;
        }
        if (fits) return columns;
    }
    return 1;
}

// Everything the fit reads, in one text: unchanged since the last fit, the texts stand as
// they are. The fit runs before every repaint, and measuring every name and tick label anew
// took a twelfth of the window's time during RUN.
QString FitInputs(QCustomPlot* plot) {
    const QMargins m = plot->axisRect()->margins();
    QString key =
        QString::number(plot->width()) + QLatin1Char('x') + QString::number(plot->height());
    for (const int n : {m.left(), m.top(), m.right(), m.bottom(), plot->plotLayout()->rowCount(),
                        plot->legend->itemCount(), plot->legend->wrap()})
        key += QLatin1Char(',') + QString::number(n);
    key += QLatin1Char('|') + plot->property("xName").toString() + QLatin1Char('|') +
           plot->property("yName").toString() + QLatin1Char('|') + plot->yAxis->label() +
           QLatin1Char('|') + plot->xAxis->label() + QLatin1Char('|') + plot->font().key() +
           QLatin1Char('|') + plot->yAxis->labelFont().key() + QLatin1Char('|') +
           plot->xAxis->labelFont().key() + QLatin1Char('|') + plot->legend->font().key() +
           QLatin1Char('|') + plot->xAxis->tickLabelFont().key();
    for (int i = 0; i < plot->legend->itemCount(); ++i) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(i));
        key += QLatin1Char('|') + (item ? item->plottable()->name() : QString());
    }
    for (const QString& label : plot->xAxis->tickVectorLabels()) key += QLatin1Char('|') + label;
    if (const QCPItemText* corner = CornerName(plot))
        key += QLatin1Char('|') + corner->text() + QLatin1Char(corner->visible() ? '1' : '0');
    return key;
}

// The names and tick labels of a chart stand whole in the room its size leaves them: the
// value axis's name along the chart's height in the chart font, 8 points where it would be
// cut at the larger size, a shorter form of the name where even that is cut; the legend in
// as many rows as its entries need; room at the right for the last tick label.
void FitAxisTexts(QCustomPlot* plot) {
    const QString inputs = FitInputs(plot);
    if (inputs == plot->property("fitInputs").toString()) return;
    QCPAxis* axis = plot->yAxis;
    // The x axis's name: below the axis where there is room, else in the corner under
    // the tick labels' right end.
    const QString xName = plot->property("xName").toString();
    QCPItemText* corner = CornerName(plot);
    // The row the name takes below the axis, as the axis works it out.
    const int xNameRow = QFontMetrics(plot->xAxis->labelFont())
                             .boundingRect(0, 0, 0, 0, Qt::TextDontClip, xName)
                             .height() +
                         plot->xAxis->labelPadding();
    const bool xBelow = !plot->xAxis->label().isEmpty();
    QMargins margins = plot->axisRect()->margins();
    if (xBelow) margins.setBottom(margins.bottom() - xNameRow);
    // The room along the plot's height with neither the legend row nor the name below: the
    // same whichever of them stand now, so that the choice below is the same with every
    // replot, not undone by the next one.
    const double room = plot->height() - margins.top() - margins.bottom();
    const QString fullName = plot->property("yName").toString();
    const QStringList names = ShortNames(fullName.isEmpty() ? axis->label() : fullName);
    QFont font = ChartFont(plot);
    QString name = names.front();
    double needed = QFontMetricsF(font).horizontalAdvance(name);
    if (needed > room) font.setPointSizeF(kChartPoints);
    for (const QString& n : names) {
        name = n;
        needed = QFontMetricsF(font).horizontalAdvance(name);
        if (needed <= room) break;
    }
    if (font != axis->labelFont()) axis->setLabelFont(font);
    if (name != axis->label()) axis->setLabel(name);
    // The legend rows and the x axis's name below come back once the value axis's name
    // would stand whole beside them too.
    const int columns = LegendColumns(plot);
    if (plot->legend->wrap() != columns) plot->legend->setWrap(columns);
    const int legendRows = (plot->legend->itemCount() + columns - 1) / std::max(1, columns);
    const double legendRow =
        legendRows * QFontMetricsF(plot->legend->font()).height() + 2 * kLegendGap;
    // The legend and the name below come back only with a few pixels to spare: the row of
    // the name below is worked out to a pixel or so, and a choice undone by the next replot
    // would make the legend blink with every frame.
    const bool roomyNow = plot->plotLayout()->rowCount() > 1;
    const double slack = roomyNow ? 0.0 : -kSettlePixels;
    const bool roomy = name == names.front() && needed + legendRow + xNameRow <= room + slack;
    ShowLegendRow(plot, roomy);
    if (roomy != xBelow) plot->xAxis->setLabel(roomy ? xName : QString());
    if (corner) {
        corner->setText(xName);
        corner->setVisible(!roomy);
    }
    // The last tick label stands centred under the axis's end: half of it reaches past.
    const QFontMetricsF ticks(plot->xAxis->tickLabelFont());
    double half = 0;
    for (const QString& label : plot->xAxis->tickVectorLabels())
        half = std::max(half, ticks.horizontalAdvance(label) / 2);
    QMargins m = plot->axisRect()->margins();
    const int right = std::max(12, static_cast<int>(std::ceil(half)) + 2);
    if (m.right() != right) {
        m.setRight(right);
        plot->axisRect()->setMargins(m);
    }
    plot->setProperty("fitInputs", FitInputs(plot));
}

// The roll chart's tooltip: over a legend entry what that trace is, elsewhere all of them.
QString RollTip(QCustomPlot* roll, QPoint pos) {
    for (int i = 0; i < roll->graphCount() && i < 6; ++i) {
        QCPAbstractLegendItem* item = roll->legend->itemWithPlottable(roll->graph(i));
        if (item && item->realVisibility() && item->rect().contains(pos))
            return roll->graph(i)->name() + QStringLiteral(": ") + QString::fromLatin1(kRollTraceTips[i]);
    }
    QString text = QStringLiteral("Roll chart:");
    for (int i = 0; i < 6; ++i)
        text += QStringLiteral("\n%1 - %2").arg(QString::fromLatin1(kRollNames[i]),
                                                QString::fromLatin1(kRollTraceTips[i]));
    return text;
}

}  // namespace

void MainWindow::SetXAxisName(QCustomPlot* plot, const QString& name) {
    plot->setProperty("xName", name);
    if (!plot->xAxis->label().isEmpty()) plot->xAxis->setLabel(name);
}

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
    SetXAxisName(roll, QStringLiteral("Sample [n]"));
    rollRanges_.xMax = 100.0;
    connect(roll, &QCustomPlot::beforeReplot, this, [this] { ApplyRoll(); });
    QCustomPlot* video = ui_->VideoGraph;
    video->xAxis->setRange(1.0, kPixels);
    video->yAxis->setRange(0.0, 255.0);
    SetXAxisName(video, QStringLiteral("Pixel"));
    video->yAxis->setLabel(QStringLiteral("Intensity [digits]"));
    videoRanges_.xMin = 1.0;
    videoRanges_.xMax = kPixels;
    video->addGraph()->setPen(QPen(Rgb(kRed)));        // intensity per pixel
    video->addGraph()->setPen(QPen(Rgb(kDarkGreen)));  // threshold
    video->graph(0)->setName(QStringLiteral("Intensity"));
    video->graph(1)->setName(QStringLiteral("Threshold"));
    SetRollTraceStyles();
    for (QCustomPlot* plot : {roll, video}) {
        SetReadableFonts(plot);
        SetUpLegend(plot);
        SetUpChartInteraction(plot);
        // A chart takes the room the window leaves it: what it holds (a legend row, the axis
        // texts) never makes the window wider or taller, they make way when the room is short.
        plot->setMinimumSize(100, 80);
    }
    SetReadableFonts(ui_->WindowGraph);
    ui_->WindowGraph->xAxis->setRange(1.0, kPixels);
    ui_->WindowGraph->yAxis->setRange(0.0, 1.0);
    ui_->WindowGraph->yAxis->setVisible(false);
    ui_->WindowGraph->axisRect()->setAutoMargins(QCP::msLeft | QCP::msBottom);
    ui_->WindowGraph->axisRect()->setMargins(QMargins(0, 6, 10, 0));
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
    roll->setProperty("yName", roll->yAxis->label());
    video->setProperty("yName", video->yAxis->label());
    connect(video, &QCustomPlot::beforeReplot, this, [video] { FitAxisTexts(video); });
    ChartTips::Install(roll, [roll](QPoint pos) { return RollTip(roll, pos); });
    ChartTips::Install(ui_->WindowGraph, [](QPoint) { return QString::fromLatin1(kWindowTip); });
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
        roll->graph(i)->setPen(QPen(Rgb(kRollColours[i]), i < 3 ? 1.5 : 1.0, kRollStyles[i]));
        roll->graph(i)->setLineStyle(QCPGraph::lsLine);
        roll->graph(i)->setName(QString::fromLatin1(kRollNames[i]));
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
    if (paused_) return;  // the view stays as it froze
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
    if (!videoRanges_.user) video->yAxis->setRangeUpper(top);
    QueueReplot(videoReplot_);
}

void MainWindow::SetVideoAxis(double minimum, double maximum) {
    videoRanges_.xMin = minimum;
    videoRanges_.xMax = maximum;
    if (!videoRanges_.user) ui_->VideoGraph->xAxis->setRange(minimum, maximum);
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
// with every display shown above it: the chart font, 8 points where the name would be cut
// at the larger size.
void MainWindow::FitRollAxisName() {
    for (QCustomPlot* plot : {ui_->RollChart, ui_->VideoGraph}) FitAxisTexts(plot);
}

void MainWindow::ApplyRoll() {
    QCustomPlot* roll = ui_->RollChart;
    if (paused_) return;  // what is shown stays; the pending change waits for the resume
    if (roll_.axisChanged) {
        roll_.axisChanged = false;
        QCPAxis* axis = roll->yAxis;
        if (!rollRanges_.user && !FollowingData()) axis->setRange(roll_.minimum, roll_.maximum);
        axis->setNumberPrecision(roll_.precision);
        axis->setLabel(QString::fromStdString(roll_.name));
        roll->setProperty("yName", axis->label());
    }
    FitRollAxisName();
    if (CurrentRollView() != RollView::Samples) {
        DrawRollTimeline();
        FollowRollData();
        return;
    }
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
    FollowRollData();
}

bool MainWindow::FollowingData() const {
    auto* zoom = qobject_cast<QAbstractButton*>(Control(Ctl::ZoomToggle));
    return !fullRange_ && !(zoom && zoom->isChecked());
}

// The value axis follows what the traces show, unless the user holds a range of their own,
// asked for the full range, or the zoom around the teach value is on.
void MainWindow::FollowRollData() {
    QCustomPlot* roll = ui_->RollChart;
    if (rollRanges_.user || !FollowingData()) return;
    std::array<measure::TraceExtent, measure::kRollTraces> traces{};
    for (int i = 0; i < roll->graphCount() && i < int(measure::kRollTraces); ++i) {
        bool found = false;
        const QCPRange r = roll->graph(i)->getValueRange(found);
        traces[static_cast<std::size_t>(i)] = {r.lower, r.upper, found};
    }
    const QCPRange now = roll->yAxis->range();
    const measure::AxisRange range = measure::FollowRange(
        traces, {now.lower, now.upper}, {roll_.minimum, roll_.maximum}, roll_.precision);
    if (range.lower != now.lower || range.upper != now.upper)
        roll->yAxis->setRange(range.lower, range.upper);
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

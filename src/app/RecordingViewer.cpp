/*
 * Shows a recording file as a chart with tolerance limits and statistics. Open reads the file
 * first and builds the dialog once the data is complete; after that the data stays unchanged. The
 * constructor sets up the chart, the limit fields and the statistics line and ends with ShowAll,
 * which frames the whole recording. From then on a change of the time axis or of a limit field
 * leads to Refresh, which recomputes the statistics for the rows in view and redraws the limit
 * lines. The limits live in the text fields alone, and the graphs are addressed by number: 0 the
 * values, 1 the upper limit, 2 the lower.
 */
#include "app/RecordingViewer.h"

#include <qcustomplot.h>

#include <QDir>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kvor::app {

namespace {
// Ten significant digits with a decimal point whatever the system's locale, so Limit can read the
// text back.
QString Number(double v) { return QString::number(v, 'g', 10); }
// Up to this many rows, each is also drawn as a dot.
constexpr std::size_t kDottedRows = 200;
}  // namespace

// On failure the result is null, `error` is set and no dialog was built. On success the dialog is
// returned without being shown, and the caller has to show it.
RecordingViewer* RecordingViewer::Open(QWidget* parent, const QString& path, QString& error) {
    recorder::Recording data;
    recorder::ReadError why;
    if (!recorder::ReadRecordingFile(QFile::encodeName(path).toStdString(), data, why)) {
        // The line number is put in front if the reader gave one; numbers start above 0.
        error = why.line > 0 ? QStringLiteral("line %1: %2").arg(why.line).arg(QString::fromStdString(why.why))
                             : QString::fromStdString(why.why);
        return nullptr;
    }
    return new RecordingViewer(parent, path, std::move(data));
}

RecordingViewer::RecordingViewer(QWidget* parent, const QString& path, recorder::Recording data)
    : QDialog(parent), data_(std::move(data)) {
    setObjectName(QStringLiteral("RecordingViewer"));
    // Closing deletes the dialog, so a pointer kept from Open is not valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Recording - %1").arg(QFileInfo(path).fileName()));
    // No larger than the screen: at 200 % the design size would reach past its edges.
    const QSize design(900, 560);
    // On a screen with 800 by 600 available this gives 800 by 560: each side is limited on its
    // own.
    resize(screen() ? design.boundedTo(screen()->availableSize()) : design);
    auto* column = new QVBoxLayout(this);
    about_ = new QLabel(this);
    about_->setObjectName(QStringLiteral("RecordingAbout"));
    about_->setTextFormat(Qt::PlainText);
    about_->setWordWrap(true);
    // `rows` counts all rows, `value` just those with a measurement: 100 rows with 97 values leave
    // 3. The difference is unsigned, so `rows` must not be the smaller one.
    const std::size_t left = data_.rows - data_.value.size();
    about_->setText(QStringLiteral("%1: %2, %3 rows from %4%5")
                        .arg(QFileInfo(path).fileName())
                        .arg(QString::fromLatin1(recorder::KindName(data_.kind)))
                        .arg(data_.rows)
                        .arg(QString::fromStdString(data_.start))
                        .arg(left ? QStringLiteral(" (%1 without a measurement, not shown)").arg(left)
                                  : QString()));
    about_->setToolTip(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    column->addWidget(about_);

    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QStringLiteral("RecordingPlot"));
    plot_->setMinimumSize(400, 240);
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    // Dragging moves both axes, but the wheel zooms time alone, so the value scale holds while
    // zooming in on a stretch of time.
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    plot_->xAxis->setLabel(QStringLiteral("Time [s] since the first row"));
    plot_->yAxis->setLabel(QStringLiteral("Value [%1]").arg(QString::fromStdString(data_.unit)));
    QCPGraph* values = plot_->addGraph();
    values->setName(QStringLiteral("Value"));
    values->setPen(QPen(QColor(0xD0, 0x00, 0x00)));
    // `time` and `value` run in parallel: entry i of both belongs to the same measurement.
    QVector<QCPGraphData> points(static_cast<qsizetype>(data_.value.size()));
    for (std::size_t i = 0; i < data_.value.size(); ++i)
        points[static_cast<qsizetype>(i)] = QCPGraphData(data_.time[i], data_.value[i]);
    // True tells the container that the points are already sorted by time, so it does not sort
    // them. The binary search in VisibleStatistics needs the same order.
    values->data()->set(points, true);
    // A few rows are drawn as dots too: a single one would not be drawn at all.
    if (data_.value.size() <= kDottedRows)
        values->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));
    // Upper before lower: Refresh lists its limits in this order and finds the graphs by it.
    for (const char* name : {"Upper limit", "Lower limit"}) {
        QCPGraph* band = plot_->addGraph();
        band->setName(QString::fromLatin1(name));
        band->setPen(QPen(QColor(0x00, 0x80, 0x00), 1.5, Qt::DashLine));
    }
    plot_->legend->setVisible(true);
    // The legend in a row of its own above the plot: inside, it hid the newest rows of a
    // rising recording.
    plot_->plotLayout()->insertRow(0);
    // Adding the legend here takes it out of its former place inside the axis rect.
    plot_->plotLayout()->addElement(0, 0, plot_->legend);
    plot_->legend->setFillOrder(QCPLegend::foColumnsFirst);
    plot_->legend->setBorderPen(Qt::NoPen);  // a row of the window, not a box over the plot
    // The tiny stretch keeps the legend row as low as it can be and leaves the height to the plot.
    plot_->plotLayout()->setRowStretchFactor(0, 0.001);
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] { Refresh(); });
    connect(plot_, &QCustomPlot::mouseDoubleClick, this, [this] { ShowAll(); });
    column->addWidget(plot_, 1);

    auto* form = new QFormLayout;
    lower_ = new QLineEdit(this);
    upper_ = new QLineEdit(this);
    lower_->setObjectName(QStringLiteral("RecordingLower"));
    upper_->setObjectName(QStringLiteral("RecordingUpper"));
    for (QLineEdit* field : {lower_, upper_}) {
        auto* validator = new QDoubleValidator(field);
        // Typed numbers use the decimal point on every system, as Limit reads them the same way.
        validator->setLocale(QLocale::c());
        field->setValidator(validator);
        field->setPlaceholderText(QStringLiteral("none"));
        connect(field, &QLineEdit::textChanged, this, [this] { Refresh(); });
    }
    // Setting the text already calls Refresh, which returns at once because `statistics_` is still
    // null.
    if (data_.lowerLimit) lower_->setText(Number(*data_.lowerLimit));
    if (data_.upperLimit) upper_->setText(Number(*data_.upperLimit));
    form->addRow(QStringLiteral("Lower tolerance limit:"), lower_);
    form->addRow(QStringLiteral("Upper tolerance limit:"), upper_);
    column->addLayout(form);
    statistics_ = new QLabel(this);
    statistics_->setObjectName(QStringLiteral("RecordingStatistics"));
    statistics_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(statistics_);
    // Last, when all the widgets exist: this call fills the statistics and draws the limits for
    // the first time.
    ShowAll();
}

// An empty field or a number typed halfway, such as "-", counts as no limit.
std::optional<double> RecordingViewer::Limit(const QLineEdit* field) const {
    bool ok = false;
    const double v = QLocale::c().toDouble(field->text().trimmed(), &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

void RecordingViewer::SetLimits(std::optional<double> lower, std::optional<double> upper) {
    // Each text that changes triggers a Refresh of its own, so the first may still combine the new
    // lower limit with the old upper one. The limit then in use is the number as written in the
    // field, with ten digits.
    lower_->setText(lower ? Number(*lower) : QString());
    upper_->setText(upper ? Number(*upper) : QString());
}

void RecordingViewer::ShowAll() {
    double first = 0, last = 1;
    if (!data_.time.empty()) {
        first = data_.time.front();
        last = data_.time.back();
    }
    // The first and last rows inside the frame, not on it; a single row in a second of room.
    const double room = last > first ? (last - first) * 0.01 : 0.5;
    // Rows from 0 to 100 s give an axis from -1 to 101; a single row at 0 gives -0.5 to 0.5.
    plot_->xAxis->setRange(first - room, last + room);
    bool found = false;
    QCPRange values = plot_->graph(0)->getValueRange(found);
    if (!found) values = QCPRange(0, 1);
    // The limits widen the range, so their lines are in view even if the values stay far from
    // them.
    for (auto limit : {Limit(lower_), Limit(upper_)}) {
        if (limit) values.expand(*limit);
    }
    // A flat recording gets a range around its value that the axis can label in steps.
    const double margin = values.size() > 0 ? values.size() * 0.05
                                            : std::max(std::abs(values.center()) * 1e-3, 1e-3);
    // Values from 10 to 20 get a margin of 0.5 and an axis from 9.5 to 20.5. If all are 50 the
    // margin is 0.05, and if all are 0 it is 0.001, so the range is never empty.
    plot_->yAxis->setRange(values.lower - margin, values.upper + margin);
    // Setting the time axis above refreshes just when its range changes; this call covers the case
    // where it was already right.
    Refresh();
}

recorder::Statistics RecordingViewer::VisibleStatistics() const {
    const QCPRange range = plot_->xAxis->range();
    // Both ends of the range count as in view. With times 0, 1, 2, 3 and a range from 0.5 to 2,
    // `from` is 1 and `count` is 2.
    const auto begin = std::lower_bound(data_.time.begin(), data_.time.end(), range.lower);
    const auto end = std::upper_bound(data_.time.begin(), data_.time.end(), range.upper);
    const std::size_t from = static_cast<std::size_t>(begin - data_.time.begin());
    // A view beside the recording finds no rows and gives a count of 0.
    const std::size_t count = end > begin ? static_cast<std::size_t>(end - begin) : 0;
    return recorder::ComputeStatistics(data_.value.data() + from, count, Limit(lower_),
                                       Limit(upper_));
}

QString RecordingViewer::StatisticsText() const { return statistics_->text(); }

void RecordingViewer::Refresh() {
    if (!statistics_) return;  // still being built
    const recorder::Statistics s = VisibleStatistics();
    const QString unit = QString::fromStdString(data_.unit);
    auto fixed = [](double v) { return QString::number(v, 'f', 4); };
    QString text = QStringLiteral("In view: %1 values").arg(s.count);
    if (s.count > 0) {
        text += QStringLiteral("   mean %1 %5   std. deviation %2 %5   min %3 %5   max %4 %5")
                    .arg(fixed(s.mean), fixed(s.deviation), fixed(s.min), fixed(s.max), unit);
    }
    // Cpk is read whenever Cp is there, so the two have to be set together.
    text += s.cp ? QStringLiteral("   Cp %1   Cpk %2").arg(fixed(*s.cp), fixed(*s.cpk))
                 : QStringLiteral("   Cp, Cpk: need both limits and two different values");
    statistics_->setText(text);
    // The band across the whole recording.
    const double first = data_.time.empty() ? 0 : data_.time.front();
    const double last = data_.time.empty() ? 1 : data_.time.back();
    const std::optional<double> limits[2] = {Limit(upper_), Limit(lower_)};
    for (int i = 0; i < 2; ++i) {
        QCPGraph* band = plot_->graph(i + 1);
        // Cleared first, so the line goes away when its limit field is emptied.
        band->data()->clear();
        if (limits[i]) band->setData({first, last}, {*limits[i], *limits[i]});
    }
    // Queued, since dragging and typing call this often and several calls may share one replot.
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace kvor::app

// The video graph read at the mouse (pixel, intensity, threshold) and written out as the
// same table `kvor-cli video` writes.
#include <qcustomplot.h>

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QSaveFile>
#include <QToolButton>

#include "app/MainWindow.h"
#include "params/ParameterRules.h"
#include "ui_MainWindow.h"

namespace kvor::app {

namespace {
// Gives the fewest digits that still read back as the same double, so a key of 1234 prints as
// "1234" and 0.1 as "0.1", not as a padded or rounded number.
QString Shortest(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// Hides the read-out when the mouse leaves the graph.
class LeaveHider : public QObject {
  public:
    // The plot becomes the parent and deletes the filter with itself. The items belong to the plot
    // as well and are not deleted here.
    LeaveHider(QCustomPlot* plot, QList<QCPAbstractItem*> items) : QObject(plot), items_(items) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Leave) {
            for (QCPAbstractItem* item : items_) item->setVisible(false);
            // The cast holds because the filter is installed on the plot and on nothing else.
            static_cast<QCustomPlot*>(watched)->replot(QCustomPlot::rpQueuedReplot);
        }
        // False lets the plot handle the event as well, the leave event included.
        return false;
    }

  private:
    QList<QCPAbstractItem*> items_;
};
}  // namespace

// Needs the plot with its two graphs (0 is the signal, 1 the threshold) and `chartMenu_` with its
// menu in place. It is meant to run once: each call adds another tracer, text, event filter and
// menu action.
void MainWindow::SetUpVideoReadout() {
    QCustomPlot* video = ui_->VideoGraph;
    auto* tracer = new QCPItemTracer(video);
    tracer->setObjectName(QStringLiteral("videoTracer"));
    // Bound to the signal only while shown: a tracer without points complains at each replot.
    tracer->setStyle(QCPItemTracer::tsCrosshair);
    tracer->setPen(QPen(QColor(0x40, 0x40, 0xC0), 1, Qt::DotLine));
    tracer->setVisible(false);
    auto* text = new QCPItemText(video);
    text->setObjectName(QStringLiteral("videoReadout"));
    // Unclipped, so a read-out wider than the axis rect is not cut off at its edge.
    text->setClipToAxisRect(false);
    // As a ratio of the axis rect, (0, 0) is its top left corner, so the text stays there when the
    // axes are zoomed or moved.
    text->position->setType(QCPItemPosition::ptAxisRectRatio);
    text->position->setCoords(0.0, 0.0);
    text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setPadding(QMargins(3, 1, 3, 1));
    text->setBrush(QColor(255, 255, 255, 220));
    text->setFont(video->xAxis->tickLabelFont());
    text->setVisible(false);
    connect(video, &QCustomPlot::mouseMove, this, [this, video, tracer, text](QMouseEvent* e) {
        const double pixel = video->xAxis->pixelToCoord(e->position().x());
        const QString readout = VideoReadoutAt(pixel);
        // Two conditions: there is a signal to read, and the mouse is over the plotting area
        // itself, not over the axis labels, where a pixel could still be computed.
        const bool shown = !readout.isEmpty() && video->axisRect()->rect().contains(e->pos());
        tracer->setGraph(shown ? video->graph(0) : nullptr);
        // The mouse position need not be rounded to a sample: a tracer that does not interpolate
        // sits on the point nearest its key, the same one VideoReadoutAt describes.
        tracer->setGraphKey(pixel);
        tracer->setVisible(shown);
        text->setText(readout);
        text->setVisible(shown);
        // Queued, so a burst of mouse moves ends in one replot instead of one each.
        video->replot(QCustomPlot::rpQueuedReplot);
    });
    // Once the mouse is outside the widget no more moves arrive, so the lambda above cannot hide
    // the read-out; the filter does it.
    video->installEventFilter(new LeaveHider(video, {tracer, text}));
    // Without tracking Qt sends moves just while a button is held down.
    video->setMouseTracking(true);

    auto* exportVideo = new QAction(QStringLiteral("Export video signal (CSV)..."), this);
    exportVideo->setObjectName(QStringLiteral("ActionExportVideo"));
    connect(exportVideo, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Export video signal"),
            QDir(programDir_).filePath(QStringLiteral("video.csv")), QStringLiteral("CSV table (*.csv)"));
        // The path is empty when the dialog was cancelled. Without a message hook a failure could
        // not be shown, and nothing is written then either.
        if (path.isEmpty() || !messageHook_) return;
        QString why;
        if (!ExportVideoSignal(path, &why))
            messageHook_(QStringLiteral("Export"),
                         QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), why));
    });
    QMenu* menu = chartMenu_->menu();
    // Puts the action right behind the history export. If that entry is missing from the menu, the
    // new action is not added to it.
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String("ActionExportHistory")) {
            const int at = static_cast<int>(menu->actions().indexOf(a));
            // Behind the last entry, value() gives null, and insertAction() appends when there is
            // no action to insert before.
            menu->insertAction(menu->actions().value(at + 1), exportVideo);
            break;
        }
    }
}

void MainWindow::SetVideoScale(double slopeUmPerPixel, double offsetUm) {
    // Just stored: the read-out picks the new scale up at the next mouse move.
    videoSlopeUmPerPixel_ = slopeUmPerPixel;
    videoOffsetUm_ = offsetUm;
}

// "Pixel 1234 (47.800 mm)   intensity 200   threshold 120" for the sample nearest `pixel`
// (millimetres as the mm displays convert, where the sensor has a slope); empty while the
// graph holds no signal.
QString MainWindow::VideoReadoutAt(double pixel) const {
    QCustomPlot* video = ui_->VideoGraph;
    const QSharedPointer<QCPGraphDataContainer> signal = video->graph(0)->data();
    if (signal->isEmpty()) return {};
    // The first sample whose key is not below `pixel`; false keeps findBegin from stepping one
    // sample further left. Past the last key it is the end, and the last sample is taken instead.
    auto at = signal->findBegin(pixel, false);
    if (at == signal->constEnd()) at = signal->constEnd() - 1;
    // Steps back if the left neighbour is closer. With keys 10 and 20, pixel 14 first finds 20 and
    // goes back to 10 (distance 4 against 6); at 15 the distances are equal and 20 stays.
    if (at != signal->constBegin() && std::abs((at - 1)->key - pixel) < std::abs(at->key - pixel))
        --at;
    // Signal and threshold are paired by position in their graphs, not by key.
    const auto index = at - signal->constBegin();
    QString text = QStringLiteral("Pixel %1").arg(Shortest(at->key));
    if (videoSlopeUmPerPixel_ > 0.0)
        text += QStringLiteral(" (%1 mm)").arg(
            params::PositionExactMm(at->key, videoSlopeUmPerPixel_,
                                    static_cast<std::uint32_t>(videoOffsetUm_)),
            0, 'f', 3);
    text += QStringLiteral("   intensity %1").arg(at->value);
    const QSharedPointer<QCPGraphDataContainer> line = video->graph(1)->data();
    // A threshold graph with fewer points than the signal leaves this part out.
    if (index < line->size()) text += QStringLiteral("   threshold %1").arg(line->at(int(index))->value);
    return text;
}

// sample,pixel,value,threshold: one row for each of the last video frame's samples.
bool MainWindow::ExportVideoSignal(const QString& path, QString* why) {
    QCustomPlot* video = ui_->VideoGraph;
    const QSharedPointer<QCPGraphDataContainer> signal = video->graph(0)->data();
    const QSharedPointer<QCPGraphDataContainer> line = video->graph(1)->data();
    // No signal is an error with a reason, not a file with just the header. `why` may be null.
    if (signal->isEmpty()) {
        if (why) *why = QStringLiteral("no video signal yet (VIDEO shows one)");
        return false;
    }
    QString text = QStringLiteral("sample,pixel,value,threshold\n");
    for (int i = 0; i < signal->size(); ++i) {
        // A sample without a threshold gets 0 here, so each row keeps its four columns.
        const double threshold = i < line->size() ? line->at(i)->value : 0.0;
        // The pixel keeps all its digits, while value and threshold are rounded to whole numbers:
        // 119.6 is written as 120.
        text += QStringLiteral("%1,%2,%3,%4\n")
                    .arg(i)
                    .arg(Shortest(signal->at(i)->key))
                    .arg(qRound(signal->at(i)->value))
                    .arg(qRound(threshold));
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed export
    // leaves an existing table as it was.
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // The order matters: commit() is reached once every byte is written. The size compared is that
    // of the UTF-8 bytes, not of the text.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (why) *why = file.errorString();
        return false;
    }
    return true;
}

}  // namespace kvor::app

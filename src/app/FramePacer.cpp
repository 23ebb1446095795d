/*
 * Limits how often an action runs by comparing a running clock with the time of the last run, and
 * applies that to a window's repaints. PaintPacer filters the window's UpdateRequest events,
 * swallows early ones and posts a replacement when the pacer's timer fires.
 */
#include "app/FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace kvor::app {

// Starting last_ one frame back makes 0 - (-frameMs) reach the limit, so the first ask passes.
FramePacer::FramePacer(QObject* parent, int frameMs, std::function<void()> late)
    : QObject(parent), frameMs_(frameMs), late_(std::move(late)), last_(-frameMs) {
    clock_.start();
    release_.setSingleShot(true);
    connect(&release_, &QTimer::timeout, this, [this] {
        last_ = clock_.elapsed();
        late_();
    });
}

bool FramePacer::Ask() {
    if (release_.isActive()) return false;
    const qint64 now = clock_.elapsed();
    if (now - last_ >= frameMs_) {
        last_ = now;
        return true;
    }
    // With 40 ms frames, a last run at 100 and an ask at 115, the timer gets 40 - 15 = 25 ms.
    release_.start(static_cast<int>(frameMs_ - (now - last_)));
    return false;
}

PaintPacer::PaintPacer(QWidget* window, int frameMs)
    : QObject(window), window_(window), pacer_(nullptr, frameMs, [this] {
          releasing_ = true;
          QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest),
                                      Qt::LowEventPriority);
      }) {
    setObjectName(QStringLiteral("paintPacer"));
    window->installEventFilter(this);
}

bool PaintPacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::UpdateRequest) return false;
    if (releasing_) {
        releasing_ = false;
        pacer_.CountFromNow();  // the postponed repaint waited behind the queued events
        return false;
    }
    return !pacer_.Ask();
}

}  // namespace kvor::app

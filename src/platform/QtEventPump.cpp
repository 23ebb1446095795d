#include "platform/QtEventPump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cmath>

namespace kvor::platform {

QtEventPump::QtEventPump() {
    clock_.start();
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
}

double QtEventPump::Now() { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

void QtEventPump::Dispatch() { QCoreApplication::processEvents(); }

void QtEventPump::DispatchPosted() { QCoreApplication::sendPostedEvents(); }

void QtEventPump::WaitUntil(double deadline) {
    const double remaining = deadline - Now();
    if (remaining <= 0.0) {
        Dispatch();
        return;
    }
    // The timer only has to run: its timer event is what wakes the dispatcher. One timer
    // serves every wait. A timer that fires no later than this deadline is left as it is:
    // at worst it wakes the caller early, whose loop then waits again. Polls that follow
    // each other thousands of times a second so re-arm it only once per time-out period.
    if (!wake_.isActive() || armedFor_ > deadline) {
        wake_.start(static_cast<int>(std::ceil(remaining * 1000.0)));
        armedFor_ = deadline;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace kvor::platform

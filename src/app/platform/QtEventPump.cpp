#include "app/platform/QtEventPump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cmath>

namespace kvor::app::platform {

QtEventPump::QtEventPump() {
    clock_.start();
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
}

double QtEventPump::Now() { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

void QtEventPump::Dispatch() { QCoreApplication::processEvents(); }

void QtEventPump::WaitUntil(double deadline) {
    const double remaining = deadline - Now();
    if (remaining <= 0.0) {
        Dispatch();
        return;
    }
    // The timer only has to run: its timer event is what wakes the dispatcher. One timer
    // serves every wait; it is re-armed only when the deadline moves.
    const int ms = static_cast<int>(std::ceil(remaining * 1000.0));
    if (!wake_.isActive() || deadline != armedFor_) {
        wake_.start(ms);
        armedFor_ = deadline;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace kvor::app::platform

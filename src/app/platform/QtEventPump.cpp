#include "app/platform/QtEventPump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cmath>

namespace kvor::app::platform {

QtEventPump::QtEventPump() { clock_.start(); }

double QtEventPump::Now() { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

void QtEventPump::Dispatch() { QCoreApplication::processEvents(); }

void QtEventPump::WaitUntil(double deadline) {
    const double remaining = deadline - Now();
    if (remaining <= 0.0) {
        Dispatch();
        return;
    }
    // The timer only has to exist: its timer event is what wakes the dispatcher.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(static_cast<int>(std::ceil(remaining * 1000.0)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace kvor::app::platform

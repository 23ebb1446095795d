#pragma once
// What the benchmarks that drive the whole window share: waiting for the sensor thread's
// work to reach the window.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/Application.h"
#include "bench/BareClient.h"

namespace kvor::bench {

// Until the sensor thread is idle and what it sent the window has arrived (at most `seconds`):
// the start-up sequence runs there after Start, and a loop pressed while it still waits for
// an answer is refused as busy.
inline void WaitUntilSensorIdle(app::Application& app, double seconds) {
    const double until = WallSeconds() + seconds;
    auto idle = std::make_shared<bool>(false);
    auto marker = std::make_shared<std::function<void()>>();
    *marker = [&app, idle, marker] {
        if (app.TaskDepth() > 1) return app.Post(*marker);
        app.Relay().OnWindow([idle] { *idle = true; });
    };
    app.Post([marker] { (*marker)(); });
    QTimer tick;  // wakes the wait below now and then
    tick.start(20);
    while (!*idle && WallSeconds() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    *marker = nullptr;
    QCoreApplication::processEvents();
}

// A loop's end reaches the window after the sensor thread has left it: a button still
// dimmed by it would ignore a click.
inline void WaitUntilEnabled(QAbstractButton* button, double seconds) {
    const double until = WallSeconds() + seconds;
    QTimer tick;
    tick.start(20);
    while (!button->isEnabled() && WallSeconds() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace kvor::bench

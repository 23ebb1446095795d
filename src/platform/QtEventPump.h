#pragma once
#include <QElapsedTimer>
#include <QTimer>

#include "core/EventPump.h"

namespace kvor::platform {

// The event pump on the Qt event loop of the calling (GUI) thread.
class QtEventPump : public core::EventPump {
  public:
    QtEventPump();

    double Now() override;
    void Dispatch() override;
    void DispatchPosted() override;
    // Makes sure a single-shot timer fires by the deadline and sleeps in the event dispatcher
    // once: it returns when the timer fires or any other event (bytes on a channel, a click)
    // arrives.
    void WaitUntil(double deadline) override;

  private:
    QElapsedTimer clock_;
    QTimer wake_;
    double armedFor_ = -1.0;
};

}  // namespace kvor::platform

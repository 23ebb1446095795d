#pragma once
#include <algorithm>
#include <functional>

#include "app/UiRelay.h"
#include "core/EventPump.h"

namespace kvor::app {

// The sensor thread's event pump: its own Qt event loop and the tasks posted to the thread
// (`pending` runs them), and while a loop or a sequence waits, what it has shown goes to the
// window at the relay's pace.
class RelayPump : public core::EventPump {
  public:
    RelayPump(core::EventPump& inner, UiRelay& relay, std::function<void()> pending)
        : inner_(inner), relay_(relay), pending_(std::move(pending)) {}

    double Now() override { return inner_.Now(); }
    void Dispatch() override {
        inner_.Dispatch();
        AfterDispatch();
    }
    void DispatchPosted() override {
        inner_.DispatchPosted();
        AfterDispatch();
    }
    // Wakes in time to hand over what is queued; the caller's loop then waits again.
    void WaitUntil(double deadline) override {
        if (relay_.Pending()) {
            const double due = relay_.UntilDue();
            if (due <= 0.0) {
                relay_.Flush();
            } else {
                deadline = std::min(deadline, Now() + due);
            }
        }
        inner_.WaitUntil(deadline);
        pending_();
    }
    void Sleep(double seconds) override { inner_.Sleep(seconds); }

  private:
    // The tasks posted meanwhile, and what is due to the window.
    void AfterDispatch() {
        pending_();
        if (relay_.Pending() && relay_.UntilDue() <= 0.0) relay_.Flush();
    }

    core::EventPump& inner_;
    UiRelay& relay_;
    std::function<void()> pending_;
};

}  // namespace kvor::app

#pragma once
#include <chrono>
#include <thread>

namespace kvor::core {

// The event loop and the clock, as seen from code that waits for the sensor.
class EventPump {
  public:
    virtual ~EventPump() = default;
    // Seconds since an arbitrary start, millisecond resolution or better.
    virtual double Now() = 0;
    // Dispatches pending user-interface and channel events and returns at once.
    virtual void Dispatch() = 0;
    // Delivers only what was posted to this thread (requests, tasks, what the window is to
    // show) and returns at once: cheap enough to run every few milliseconds while a channel
    // waits by itself. Timers and channel events wait for the next Dispatch or wait.
    virtual void DispatchPosted() { Dispatch(); }
    // Sleeps until an event arrives or Now() reaches deadline, dispatching what arrived.
    // Never spins.
    virtual void WaitUntil(double deadline) = 0;
    // Sleeps without dispatching: for the few milliseconds a serial line needs to bring the
    // rest of an answer, so the wait does not wake for every single byte.
    virtual void Sleep(double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    // Waits the given seconds while events keep being dispatched.
    void Delay(double seconds) {
        double end = Now() + seconds;
        while (Now() < end) WaitUntil(end);
    }
};

}  // namespace kvor::core

#pragma once
#include <QObject>
#include <QThread>
#include <deque>
#include <functional>
#include <mutex>

namespace kvor::platform {

// The thread that talks to one sensor. It runs a Qt event loop of its own, so the channels
// it creates signal there, and the tasks posted to it run there one after another, in the
// order posted. A task may wait on the sensor: its waits dispatch this thread's events
// (never the window's) and run the tasks posted meanwhile (RunPending), so STOP pressed
// during RUN runs inside RUN's wait, exactly as the loops expect, also when it was posted
// before RUN began.
class QtSensorThread {
  public:
    QtSensorThread();
    // Ends the event loop once the running task has returned, runs the finisher there and
    // joins the thread.
    ~QtSensorThread();
    QtSensorThread(const QtSensorThread&) = delete;
    QtSensorThread& operator=(const QtSensorThread&) = delete;

    // Runs `task` on the sensor thread after every task posted before it. Any thread.
    void Post(std::function<void()> task);
    // Runs the tasks posted so far, in order; on the sensor thread only (its waits call it).
    void RunPending();
    // Runs `task` on the sensor thread and returns when it has run. Only while the thread
    // has nothing else to do (setting up a session before any control can post): a caller
    // on the window's thread must never wait on the sensor otherwise.
    void Run(std::function<void()> task);
    // What the thread does last, after its event loop has ended: closing the channels and
    // destroying the objects that live there.
    void SetFinisher(std::function<void()> finisher) { finisher_ = std::move(finisher); }
    // Ends the event loop (after the running task returns) and joins the thread.
    void Stop();

    // How many tasks are running now, one inside the wait of another; on the sensor thread.
    int Depth() const { return depth_; }
    QThread* Thread() { return &thread_; }
    bool OnThread() const { return QThread::currentThread() == &thread_; }

  private:
    class Worker : public QThread {
      public:
        explicit Worker(QtSensorThread& owner) : owner_(owner) {}
        void run() override;

      private:
        QtSensorThread& owner_;
    };
    Worker thread_{*this};
    QObject* context_ = nullptr;  // lives on the sensor thread; wakes it for new tasks
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    int depth_ = 0;
    std::function<void()> finisher_;
};

}  // namespace kvor::platform

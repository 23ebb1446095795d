#include "platform/QtSensorThread.h"

namespace kvor::platform {

void QtSensorThread::Worker::run() {
    exec();
    if (owner_.finisher_) owner_.finisher_();
    delete owner_.context_;
    owner_.context_ = nullptr;
}

QtSensorThread::QtSensorThread() {
    thread_.setObjectName(QStringLiteral("sensor"));
    context_ = new QObject;
    context_->moveToThread(&thread_);
    thread_.start();
}

QtSensorThread::~QtSensorThread() { Stop(); }

void QtSensorThread::Post(std::function<void()> task) {
    if (!context_) return;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Wakes the thread: an idle thread runs the task from its event loop, a waiting one
    // returns from its wait and runs it there. (Qt's own posted events would not do: a wait
    // inside a task does not deliver the events posted before that task began.)
    QMetaObject::invokeMethod(context_, [this] { RunPending(); }, Qt::QueuedConnection);
}

void QtSensorThread::RunPending() {
    // The tasks there now; one posted meanwhile runs at the next wait or from the event loop.
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        count = tasks_.size();
    }
    for (; count > 0; --count) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        ++depth_;
        task();
        --depth_;
    }
}

void QtSensorThread::Run(std::function<void()> task) {
    if (OnThread()) {
        task();
        return;
    }
    if (!context_ || !thread_.isRunning()) return;
    QMetaObject::invokeMethod(context_, std::move(task), Qt::BlockingQueuedConnection);
}

void QtSensorThread::Stop() {
    if (!thread_.isRunning()) return;
    thread_.quit();
    thread_.wait();
}

}  // namespace kvor::platform

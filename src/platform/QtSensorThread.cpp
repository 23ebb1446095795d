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
    QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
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

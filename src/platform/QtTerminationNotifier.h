#pragma once
#include <QObject>

class QSocketNotifier;

namespace kvor::platform {

// Turns SIGINT and SIGTERM into a Qt signal delivered by the event loop, so that stopping the
// program from a terminal or a service manager closes the window like the user would (and the
// settings are saved). Create at most one.
class QtTerminationNotifier : public QObject {
    Q_OBJECT
  public:
    explicit QtTerminationNotifier(QObject* parent = nullptr);
    ~QtTerminationNotifier() override;

  signals:
    void terminationRequested();

  private:
    void OnActivated();

    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kvor::platform

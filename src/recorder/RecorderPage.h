#pragma once
#include <QWidget>

namespace kvor::recorder {

// Tab page 3: the data recorder. Chooses the recorder file, the sensor's output mode, the
// number of samples and the interval, and shows the progress of a recording.
class RecorderPage : public QWidget {
    Q_OBJECT
  public:
    explicit RecorderPage(QWidget* parent = nullptr);

  private:
    QWidget* BuildFileRow();
    QWidget* BuildProgress();
    QWidget* BuildStatus();
};

}  // namespace kvor::recorder

#pragma once
#include <QWidget>

class QLabel;
class QSlider;

namespace kvor::params {

// Tab page 1: light source, exposure and video settings of the sensor. Each slider shows its
// value beside it.
class OpticsPage : public QWidget {
    Q_OBJECT
  public:
    explicit OpticsPage(QWidget* parent = nullptr);

    // Brings the value readouts in line with the sliders after they were set from outside.
    void RefreshReadouts();

  private:
    QWidget* WithReadout(QSlider* slider, QLabel*& readout, const QString& name);
    void ShowValue(QSlider* slider, QLabel* readout, const QString& unit);

    QSlider* power_ = nullptr;
    QSlider* exposure_ = nullptr;
    QSlider* threshold_ = nullptr;
    QLabel* powerValue_ = nullptr;
    QLabel* exposureValue_ = nullptr;
    QLabel* thresholdValue_ = nullptr;
};

}  // namespace kvor::params

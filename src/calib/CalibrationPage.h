#pragma once
#include <QWidget>

namespace kvor::calib {

// Tab page 2: what kind of sensor is connected, the sensor's calibration header and the
// service functions around its extended flash. A nested tab control holds the CalibDataPage
// with the calibration-data fields. The page starts in its normal view: service buttons,
// options and the linearisation switch hidden, the calibration-data fields dimmed.
class CalibrationPage : public QWidget {
    Q_OBJECT
  public:
    explicit CalibrationPage(QWidget* parent = nullptr);

  private:
    QWidget* BuildServiceRow();
    QWidget* BuildCalibDataPage();
};

}  // namespace kvor::calib

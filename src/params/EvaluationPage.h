#pragma once
#include <QWidget>

namespace kvor::params {

// Tab page 0: how the sensor evaluates the line (working and evaluation mode, tolerances,
// teach value, outputs). Values move between these controls and the parameter set through
// the window's control port; the page itself only lays them out.
class EvaluationPage : public QWidget {
    Q_OBJECT
  public:
    explicit EvaluationPage(QWidget* parent = nullptr);
};

}  // namespace kvor::params

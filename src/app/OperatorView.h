#pragma once
// The operator view: the measured value in digits that fill the window, coloured by the
// tolerance, with the limits and the link's state, to be read from a few metres away.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;

namespace kvor::app {

// What the view shows; the window fills it from its displays.
struct OperatorReading {
    QString value;       // as the value display shows it; empty: no value yet
    QString unit;        // "mm" or "pixel"
    QColor colour;       // the tolerance colour; invalid: not judged yet
    QString limits;      // "900 ... 1100 pixel"; empty when unknown
    bool linkLost = false;
    QString linkText;    // what the link does
};

class OperatorView : public QWidget {
    Q_OBJECT
  public:
    // Covers `window` whole while shown; asks `read` for what to show ten times a second.
    OperatorView(QWidget* window, std::function<OperatorReading()> read);

    void Refresh();
    QLabel* ValueLabel() const { return value_; }
    QLabel* LimitsLabel() const { return limits_; }
    QLabel* LinkLabel() const { return link_; }

  signals:
    void closeRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void FitDigits();

    std::function<OperatorReading()> read_;
    QLabel* link_ = nullptr;
    QLabel* value_ = nullptr;
    QLabel* unit_ = nullptr;
    QLabel* limits_ = nullptr;
    QTimer* timer_ = nullptr;
    QString shownValue_;
};

}  // namespace kvor::app

#pragma once
// Tooltips of the charts that say what the mouse points at: a legend entry's meaning, the
// markers of the evaluation strip. The control's own help text follows below.
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

class QWidget;

namespace kvor::app {

class ChartTips : public QObject {
    Q_OBJECT
  public:
    using Text = std::function<QString(QPoint)>;
    // `text` gives what the chart shows at a point of it.
    static void Install(QWidget* chart, Text text);
    // The tooltip the chart shows at `pos`: its text there and its help text.
    static QString At(QWidget* chart, QPoint pos);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ChartTips(QWidget* chart, Text text);
    Text text_;
};

}  // namespace kvor::app

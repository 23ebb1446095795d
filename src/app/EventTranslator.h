#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "link/Context.h"

class QWidget;

namespace kvor::app {

// Turns what the user does to a control into the event kinds of the control callbacks:
// a left mouse press is LeftClick, a right press RightClick, double clicks LeftDoubleClick
// and RightDoubleClick, a key press KeyPress; the control's activation (button clicked,
// item chosen, a field left with a changed value or Return pressed in it, slider released) is
// Commit, and a change of its value by the user is ValueChanged. Dimmed controls raise
// nothing. Values set by the program raise nothing either (the window sets them with the
// control's signals blocked).
class EventTranslator : public QObject {
    Q_OBJECT
  public:
    using Callback = std::function<int(link::Event)>;

    explicit EventTranslator(QObject* parent = nullptr);

    // Routes the events of `control` (and of the parts it is made of) to `callback`.
    void Bind(QWidget* control, Callback callback);
    // The same for a callback of the system's form `int CC_x(Context&, Event)`.
    void Bind(QWidget* control, link::Context& context,
              int (*callback)(link::Context&, link::Event));

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ConnectSignals(QWidget* control);
    void Deliver(QWidget* control, link::Event e);

    struct Press {
        QWidget* control = nullptr;
        quint64 timestamp = 0;
        int type = 0;
        int button = 0;
        bool operator==(const Press&) const = default;
    };

    std::unordered_map<QWidget*, Callback> callbacks_;
    std::unordered_map<QObject*, QWidget*> owners_;  // watched part -> bound control
    std::unordered_map<QWidget*, QString> entered_;  // a field's text when entered or committed
    std::unordered_set<QWidget*> returned_;          // fields where Return was just pressed
    Press lastPress_;
};

}  // namespace kvor::app

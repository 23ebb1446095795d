#pragma once
// Parameter edits not sent yet: a control whose value differs from the one the program last
// showed in it (the set read from the sensor or sent to it) is marked, the edits are counted,
// and leaving them behind (closing, DISCONNECT, GET) asks first.
#include <QObject>
#include <QPalette>
#include <QString>
#include <functional>
#include <vector>

#include "core/UiPort.h"

class QAbstractButton;
class QWidget;

namespace kvor::app {

class UnsentEdits : public QObject {
    Q_OBJECT
  public:
    using Value = std::function<double(core::Ctl)>;
    UnsentEdits(QObject* parent, std::vector<std::pair<core::Ctl, QWidget*>> controls, Value value);

    // The program has set the control: it shows what the sensor has.
    void Shown(core::Ctl c);
    // The program has set the control to the user's edit, limited: still compared with what
    // the sensor has.
    void Edited(core::Ctl c);
    // The sensor took the set: every control shows what it has.
    void AllSent();
    int Count() const;
    bool Unsent(core::Ctl c) const;

    // Asks before `action` drops the edits; true when there are none or the user agrees.
    bool MayDrop(const QString& action);
    // The question; tests answer it instead of a message box.
    void SetQuestion(std::function<bool(const QString&)> question) { question_ = std::move(question); }
    // A press of `button` asks first (before the button's own handling sees it).
    void Guard(QAbstractButton* button, const QString& action);

  signals:
    void countChanged(int count);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Entry {
        core::Ctl ctl;
        QWidget* widget;
        double baseline;
        bool unsent = false;
        QPalette palette;  // as it was before the mark
        QString tip;
    };
    void Check(Entry& e);
    void Mark(Entry& e, bool unsent);
    void Replay(QAbstractButton* button, const QString& action);

    std::vector<Entry> entries_;
    Value value_;
    std::function<bool(const QString&)> question_;
    std::vector<std::pair<QAbstractButton*, QString>> guarded_;
    bool replaying_ = false;
    int count_ = 0;
};

}  // namespace kvor::app

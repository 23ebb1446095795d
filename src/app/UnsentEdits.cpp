/*
 * Compares each tracked control with a stored baseline, colours those that differ, and holds back
 * guarded buttons while such edits exist. Change signals of the widgets lead to Check, which acts
 * only when the state flips: it calls Mark, adjusts the count and emits countChanged. Shown and
 * AllSent move the baseline, whereas Edited leaves it alone. A held press leads through a zero
 * timer to Replay, which asks and then sends the click again.
 */
#include "app/UnsentEdits.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTimer>

namespace kvor::app {

namespace {
const QColor kUnsentColour(0xFF, 0xE0, 0x80);  // light amber: edited, not sent
}

UnsentEdits::UnsentEdits(QObject* parent, std::vector<std::pair<core::Ctl, QWidget*>> controls,
                         Value value)
    : QObject(parent), value_(std::move(value)) {
    setObjectName(QStringLiteral("UnsentEdits"));
    for (const auto& [ctl, widget] : controls) {
        if (!widget) continue;
        // The value at construction becomes the baseline, so every entry starts out as sent.
        entries_.push_back({ctl, widget, value_(ctl), false, widget->palette(), QString()});
    }
    // Connecting waits until entries_ is complete. The lambda keeps an index, not a reference,
    // because push_back may move the entries.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        QWidget* w = entries_[i].widget;
        auto check = [this, i] { Check(entries_[i]); };
        // The control itself and the inputs it is made of.
        QList<QWidget*> parts = w->findChildren<QWidget*>();
        // findChildren leaves out the widget itself, so it is added here. Several parts may report
        // one edit; Check ignores the repeats.
        parts.prepend(w);
        for (QWidget* part : parts) {
            if (auto* box = qobject_cast<QComboBox*>(part))
                connect(box, &QComboBox::currentIndexChanged, this, check);
            else if (auto* spin = qobject_cast<QSpinBox*>(part))
                connect(spin, &QSpinBox::valueChanged, this, check);
            else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(part))
                connect(dspin, &QDoubleSpinBox::valueChanged, this, check);
            else if (auto* slider = qobject_cast<QAbstractSlider*>(part))
                connect(slider, &QAbstractSlider::valueChanged, this, check);
            else if (auto* button = qobject_cast<QAbstractButton*>(part))
                connect(button, &QAbstractButton::toggled, this, check);
        }
    }
    // No is the default button, so pressing Enter keeps the edits. A parent that is not a widget
    // casts to null, and the box then has no parent window.
    question_ = [parent](const QString& text) {
        auto* window = qobject_cast<QWidget*>(parent);
        return QMessageBox::question(window, QStringLiteral("Unsent parameter edits"), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    };
}

void UnsentEdits::Shown(core::Ctl c) {
    for (Entry& e : entries_) {
        if (e.ctl != c) continue;
        // Setting the control may already have fired its change signal and marked it against the
        // old baseline, so the check has to follow the move.
        e.baseline = value_(c);
        Check(e);
    }
}

void UnsentEdits::Edited(core::Ctl c) {
    for (Entry& e : entries_) {
        if (e.ctl == c) Check(e);
    }
}

void UnsentEdits::AllSent() {
    for (Entry& e : entries_) {
        e.baseline = value_(e.ctl);
        Check(e);
    }
}

int UnsentEdits::Count() const { return count_; }

// A control that is not tracked counts as sent.
bool UnsentEdits::Unsent(core::Ctl c) const {
    for (const Entry& e : entries_) {
        if (e.ctl == c) return e.unsent;
    }
    return false;
}

void UnsentEdits::Check(Entry& e) {
    // Returning to the baseline by hand clears the mark. With baseline 5, an edit to 7 raises the
    // count by 1, 8 changes nothing, and 5 lowers it again.
    const bool unsent = value_(e.ctl) != e.baseline;
    if (unsent == e.unsent) return;
    Mark(e, unsent);
    count_ += unsent ? 1 : -1;
    emit countChanged(count_);
}

void UnsentEdits::Mark(Entry& e, bool unsent) {
    e.unsent = unsent;
    QWidget* w = e.widget;
    w->setProperty("unsent", unsent);
    if (unsent) {
        // The look is saved on the way into the marked state. Marking twice in a row would save
        // the amber palette as the original; the early return in Check prevents that.
        e.palette = w->palette();
        e.tip = w->toolTip();
        QPalette p = e.palette;
        for (auto role : {QPalette::Base, QPalette::Button, QPalette::Window})
            p.setColor(role, kUnsentColour);
        // The amber is fixed whatever the theme, so the text is fixed too; a dark theme's light
        // text would be hard to read on it.
        p.setColor(QPalette::Text, Qt::black);
        p.setColor(QPalette::ButtonText, Qt::black);
        w->setPalette(p);
        w->setAutoFillBackground(true);
        w->setToolTip(QStringLiteral("Edited, not sent to the sensor yet (SEND sends it).") +
                      (e.tip.isEmpty() ? QString() : QStringLiteral("\n\n") + e.tip));
    } else {
        w->setPalette(e.palette);
        w->setToolTip(e.tip);
    }
}

bool UnsentEdits::MayDrop(const QString& action) {
    if (count_ == 0) return true;
    // Two edits and the action "Close" read "2 parameter edits have not been sent", ending in
    // "Close anyway?".
    const QString text =
        QStringLiteral("%1 parameter edit%2 %3 not been sent to the sensor and will be lost.\n\n"
                       "%4 anyway?")
            .arg(count_)
            .arg(count_ == 1 ? QString() : QStringLiteral("s"))
            .arg(count_ == 1 ? QStringLiteral("has") : QStringLiteral("have"))
            .arg(action);
    return question_(text);
}

// The question waits until the press is over: the button sees the press and the click only
// when the user agrees (replayed then as a mouse click).
void UnsentEdits::Guard(QAbstractButton* button, const QString& action) {
    if (!button) return;
    guarded_.emplace_back(button, action);
    button->installEventFilter(this);  // a filter installed later runs first: install again
    // The zero timer fires once control is back in the event loop, so filters installed during the
    // current call are already there and this one goes ahead of them.
    QTimer::singleShot(0, this, [this, button] {
        button->removeEventFilter(this);
        button->installEventFilter(this);
    });
}

bool UnsentEdits::eventFilter(QObject* watched, QEvent* event) {
    // Replayed events must pass, because the edits still count as unsent while they are delivered.
    if (replaying_ || count_ == 0) return false;
    const auto type = event->type();
    const bool press = (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
                       static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    const bool key = (type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
                     static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
    const bool release = type == QEvent::MouseButtonRelease;
    if (!press && !key && !release) return false;
    for (const auto& [button, action] : guarded_) {
        if (button != watched) continue;
        // Only the initial press queues the question. Releases and key repeats are swallowed
        // without asking again. The lambda copies button and action because a later Guard call may
        // reallocate guarded_.
        if (press || (key && type == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat())) {
            QTimer::singleShot(0, this, [this, b = button, a = action] { Replay(b, a); });
        }
        return true;
    }
    return false;
}

void UnsentEdits::Replay(QAbstractButton* button, const QString& action) {
    if (!MayDrop(action)) return;
    replaying_ = true;
    const QPointF at = QPointF(button->rect().center());
    const QPointF global = QPointF(button->mapToGlobal(button->rect().center()));
    QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(button, &down);
    // sendEvent delivers at once, so the button has handled both events before replaying_ is
    // cleared. Press and release at the same point inside the button make a click.
    QCoreApplication::sendEvent(button, &up);
    replaying_ = false;
}

}  // namespace kvor::app

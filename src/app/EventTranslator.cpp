#include "app/EventTranslator.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSpinBox>

namespace kvor::app {

using link::Event;

namespace {

// A drop-down the user may also type into (the IP address with its history).
bool IsEditableBox(QWidget* w) {
    auto* box = qobject_cast<QComboBox*>(w);
    return box != nullptr && box->isEditable();
}

// Text fields and number fields: they commit when left changed or on Return.
bool IsField(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) != nullptr ||
           qobject_cast<QAbstractSpinBox*>(w) != nullptr || IsEditableBox(w);
}

QString FieldText(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return spin->text();
    if (auto* box = qobject_cast<QComboBox*>(w)) return box->currentText();
    return {};
}

}  // namespace

EventTranslator::EventTranslator(QObject* parent) : QObject(parent) {}

void EventTranslator::Bind(QWidget* control, Callback callback) {
    if (!control) return;
    const bool first = callbacks_.find(control) == callbacks_.end();
    callbacks_[control] = std::move(callback);
    if (!first) return;
    // Mouse and key events reach the innermost widget: watch the parts (a spin box's
    // text field, a drop-down's editor) as well.
    owners_[control] = control;
    control->installEventFilter(this);
    for (QWidget* part : control->findChildren<QWidget*>()) {
        if (part->isWindow()) continue;  // a drop-down's list is not the control
        owners_[part] = control;
        part->installEventFilter(this);
    }
    connect(control, &QObject::destroyed, this, [this, control] {
        callbacks_.erase(control);
        std::erase_if(owners_, [control](const auto& entry) { return entry.second == control; });
        entered_.erase(control);
        returned_.erase(control);
    });
    ConnectSignals(control);
}

void EventTranslator::Bind(QWidget* control, link::Context& context,
                           int (*callback)(link::Context&, link::Event)) {
    Bind(control, [&context, callback](Event e) { return callback(context, e); });
}

void EventTranslator::Deliver(QWidget* control, Event e) {
    const auto it = callbacks_.find(control);
    if (it == callbacks_.end() || !control->isEnabled()) return;
    const Callback callback = it->second;  // a copy: the callback may rebind while it runs
    callback(e);
}

bool EventTranslator::ShowHelpOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (callbacks_.count(w)) {
            Deliver(w, Event::RightClick);
            return true;
        }
    }
    return false;
}

std::vector<QWidget*> EventTranslator::Controls() const {
    std::vector<QWidget*> controls;
    for (const auto& [control, callback] : callbacks_) controls.push_back(control);
    return controls;
}

void EventTranslator::ConnectSignals(QWidget* control) {
    auto commit = [this, control] { Deliver(control, Event::Commit); };
    auto changed = [this, control] { Deliver(control, Event::ValueChanged); };
    // A field commits when the user leaves it with another value than it had when entered,
    // or presses Return in it. Merely passing through it (a click in, perhaps a key typed
    // and taken back, then a click on a button) commits nothing: that commit could dim the
    // very button being pressed and swallow its click.
    auto edited = changed;
    auto finished = [this, control] {
        const bool enter = returned_.erase(control) > 0;
        const QString now = FieldText(control);
        const auto entered = entered_.find(control);
        if (!enter && entered != entered_.end() && entered->second == now) return;
        entered_[control] = now;
        Deliver(control, Event::Commit);
    };

    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (button->isCheckable()) connect(button, &QAbstractButton::toggled, this, changed);
        connect(button, &QAbstractButton::clicked, this, commit);
    } else if (auto* box = qobject_cast<QComboBox*>(control)) {
        connect(box, &QComboBox::currentIndexChanged, this, changed);
        // A choice from the list; Return in an editable field commits in eventFilter.
        connect(box, &QComboBox::activated, this, [this, control, commit] {
            if (IsEditableBox(control)) entered_[control] = FieldText(control);
            commit();
        });
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        connect(spin, &QSpinBox::valueChanged, this, edited);
        connect(spin, &QAbstractSpinBox::editingFinished, this, finished);
    } else if (auto* real = qobject_cast<QDoubleSpinBox*>(control)) {
        connect(real, &QDoubleSpinBox::valueChanged, this, edited);
        connect(real, &QAbstractSpinBox::editingFinished, this, finished);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
        connect(slider, &QAbstractSlider::valueChanged, this, [slider, changed, commit] {
            changed();
            if (!slider->isSliderDown()) commit();  // keyboard, wheel, page clicks
        });
        connect(slider, &QAbstractSlider::sliderReleased, this, commit);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        connect(edit, &QLineEdit::textEdited, this, edited);
        connect(edit, &QLineEdit::editingFinished, this, finished);
    }
}

bool EventTranslator::eventFilter(QObject* watched, QEvent* event) {
    const auto owner = owners_.find(watched);
    if (owner == owners_.end()) return false;
    QWidget* control = owner->second;
    const auto type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A press that a part ignores travels on to the control itself: report it once.
        const Press press{control, mouse->timestamp(), static_cast<int>(type),
                          static_cast<int>(mouse->button())};
        if (press == lastPress_) return false;
        lastPress_ = press;
        const bool dbl = type == QEvent::MouseButtonDblClick;
        if (mouse->button() == Qt::LeftButton) {
            Deliver(control, dbl ? Event::LeftDoubleClick : Event::LeftClick);
        } else if (mouse->button() == Qt::RightButton) {
            Deliver(control, dbl ? Event::RightDoubleClick : Event::RightClick);
            // The control takes its right double click: it goes no further, to the window's
            // own (which restores the default size).
            if (dbl) return true;
        }
    } else if (type == QEvent::FocusIn && IsField(control)) {
        // An editable drop-down's list taking the focus and giving it back is no new visit.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (!IsEditableBox(control) || reason != Qt::PopupFocusReason)
            entered_[control] = FieldText(control);
    } else if (type == QEvent::FocusOut && watched == control && IsEditableBox(control)) {
        // Left with another text than it had when entered: the typed text is committed, as a
        // text field's is. Opening its own list is no leaving.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return false;
        const QString now = FieldText(control);
        const auto entered = entered_.find(control);
        if (entered != entered_.end() && entered->second != now) {
            entered->second = now;
            Deliver(control, Event::Commit);
        }
    } else if (type == QEvent::KeyPress) {
        // Keys go to the innermost focus proxy first; one it ignores travels on to the
        // control: report it where it arrives first only.
        QWidget* target = control;
        while (target->focusProxy()) target = target->focusProxy();
        if (watched != target) return false;
        Deliver(control, Event::KeyPress);
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Return commits a field even when its text is unchanged.
        if (enter && IsField(control)) returned_.insert(control);
        // Return presses a focused button as Space does (a push button outside a dialog
        // would ignore it); a check box or radio button keeps its own keys.
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (enter && button && !qobject_cast<QCheckBox*>(button) &&
            !qobject_cast<QRadioButton*>(button)) {
            button->animateClick();
            return true;
        }
        // An editable drop-down's field raises returnPressed twice per key: commit here.
        auto* box = qobject_cast<QComboBox*>(control);
        if (box && box->isEditable() && enter) {
            entered_[control] = FieldText(control);  // leaving it next commits nothing more
            Deliver(control, Event::Commit);
        }
    }
    return false;
}

}  // namespace kvor::app

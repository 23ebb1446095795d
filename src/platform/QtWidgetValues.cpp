#include "platform/QtWidgetValues.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace kvor::platform {

namespace {

double ScaleOf(const QWidget* w) {
    const QVariant scale = w->property("valueScale");
    return scale.isValid() ? scale.toDouble() : 1.0;
}

// Marks an item that only stands for a value the list has no label for.
constexpr int kUnlistedRole = Qt::UserRole + 1;

// Selects the item whose value is `value`. A value that no item carries leaves the selection,
// or, where the drop-down names unlisted values, gets an item of its own that names the number,
// so that the drop-down shows it and gives it back unchanged; such an item goes again when
// another value is set.
void SelectByValue(QComboBox* box, int value) {
    for (int i = box->count() - 1; i >= 0; --i) {
        if (box->itemData(i, kUnlistedRole).toBool() && box->itemData(i).toInt() != value)
            box->removeItem(i);
    }
    int index = box->findData(value);
    if (index < 0 && !box->property(kNamesUnlistedValues).toBool()) return;
    if (index < 0) {
        box->addItem(QString::number(value), value);
        index = box->count() - 1;
        box->setItemData(index, true, kUnlistedRole);
    }
    box->setCurrentIndex(index);
}

}  // namespace

void SetWidgetInt(QWidget* w, int value) {
    if (!w) return;
    const QSignalBlocker quiet(w);
    if (auto* box = qobject_cast<QComboBox*>(w)) {
        if (box->isEditable()) {
            box->setEditText(QString::number(value));
        } else {
            SelectByValue(box, value);
        }
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        if (spin->value() != value) spin->setValue(value);
    } else if (auto* real = qobject_cast<QDoubleSpinBox*>(w)) {
        SetWidgetDouble(real, value);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
        slider->setValue(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
        button->setChecked(value != 0);
    } else {
        SetWidgetText(w, QString::number(value));
    }
}

int WidgetInt(QWidget* w) {
    if (!w) return 0;
    if (auto* box = qobject_cast<QComboBox*>(w)) {
        if (box->isEditable()) return box->currentText().toInt();
        const QVariant data = box->currentData();
        return data.isValid() ? data.toInt() : box->currentIndex();
    }
    if (auto* spin = qobject_cast<QSpinBox*>(w)) return spin->value();
    if (auto* real = qobject_cast<QDoubleSpinBox*>(w))
        return static_cast<int>(std::lround(real->value()));
    if (auto* slider = qobject_cast<QAbstractSlider*>(w)) return slider->value();
    if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
        return button->isChecked() ? 1 : 0;
    }
    return WidgetText(w).trimmed().toInt();
}

void SetWidgetDouble(QWidget* w, double value) {
    if (!w) return;
    const QSignalBlocker quiet(w);
    if (auto* real = qobject_cast<QDoubleSpinBox*>(w)) {
        // A display shows what the sensor measured, however large: its range only sizes it.
        // (Well beyond the value: a display's minimum may stand for "no value", see the
        // special text of a cleared display.)
        if (real->isReadOnly() && std::isfinite(value) &&
            (value > real->maximum() || value < real->minimum())) {
            const double reach = std::abs(value) * 10.0;
            real->setRange(std::min(real->minimum(), -reach), std::max(real->maximum(), reach));
        }
        // Displays are set for every measurement frame: re-formatting a value that reads the
        // same at the display's decimals would only cost time.
        static constexpr double kScales[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        const int d = real->decimals();
        const double scale = d >= 0 && d < 10 ? kScales[d] : std::pow(10.0, d);
        if (std::round(value * scale) != std::round(real->value() * scale)) real->setValue(value);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
        slider->setValue(static_cast<int>(std::lround(value * ScaleOf(w))));
    } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w)) {
        SetWidgetText(w, QString::number(value));
    } else {
        SetWidgetInt(w, static_cast<int>(std::lround(value)));
    }
}

double WidgetDouble(QWidget* w) {
    if (!w) return 0.0;
    if (auto* real = qobject_cast<QDoubleSpinBox*>(w)) return real->value();
    if (auto* slider = qobject_cast<QAbstractSlider*>(w)) return slider->value() / ScaleOf(w);
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w)) {
        return WidgetText(w).trimmed().toDouble();
    }
    return WidgetInt(w);
}

void SetWidgetLimits(QWidget* w, double minimum, double maximum) {
    if (auto* real = qobject_cast<QDoubleSpinBox*>(w)) {
        const QSignalBlocker quiet(real);
        real->setRange(minimum, maximum);
    } else if (auto* whole = qobject_cast<QSpinBox*>(w)) {
        const QSignalBlocker quiet(whole);
        whole->setRange(static_cast<int>(minimum), static_cast<int>(maximum));
    } else if (auto* slider = qobject_cast<QSlider*>(w)) {
        const QSignalBlocker quiet(slider);
        const double scale = ScaleOf(slider);
        slider->setRange(static_cast<int>(std::lround(minimum * scale)),
                         static_cast<int>(std::lround(maximum * scale)));
    }
}

void SetWidgetText(QWidget* w, const QString& text) {
    if (!w) return;
    const QSignalBlocker quiet(w);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
        box->setPlainText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable()) {
            combo->setEditText(text);
        } else if (const int index = combo->findText(text); index >= 0) {
            combo->setCurrentIndex(index);
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
        SetWidgetDouble(spin, text.trimmed().toDouble());
    }
}

QString WidgetText(QWidget* w) {
    if (!w) return {};
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) return box->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return spin->text();
    return {};
}

}  // namespace kvor::platform

#pragma once
// Small builders for the controls of the tab pages: every control gets its role as object
// name and an accessible name (its label, or a short description for a bare display).
#include <QString>
#include <initializer_list>

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;
class QWidget;

namespace kvor::platform {

// An item of a drop-down: its label and the field value it stands for.
struct RingItem {
    const char* label;
    int value;
};

QComboBox* MakeRing(QWidget* parent, const char* name, std::initializer_list<RingItem> items);
QSpinBox* MakeNumeric(QWidget* parent, const char* name, int min, int max);
QDoubleSpinBox* MakeReal(QWidget* parent, const char* name, double min, double max, int decimals);
// A read-only number; the accessible name says what it shows.
QDoubleSpinBox* MakeDisplay(QWidget* parent, const char* name, const QString& description,
                            int decimals);
QLineEdit* MakeTextDisplay(QWidget* parent, const char* name, const QString& description);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text);
// A small button beside a field ("...", "+"); `what` says what it does (tooltip and name).
QToolButton* MakeToolButton(QWidget* parent, const char* name, const QString& text,
                            const QString& what);
// A slider whose double value is its integer position divided by scale (0.1 ms steps: 10).
QSlider* MakeSlider(QWidget* parent, const char* name, int min, int max, double scale = 1.0);

// Adds a labelled row. The label becomes the control's buddy, so it follows the control's
// visibility, and its text (without the colon) the control's accessible name.
QLabel* AddRow(QFormLayout* form, const QString& label, QWidget* control, QWidget* field = nullptr);
// Labels a control that sits in a row of its own making.
QLabel* MakeLabel(QWidget* parent, const QString& text, QWidget* buddy);

}  // namespace kvor::platform

/*
 * Builds the controls of a form, each created under the parent it is given, so Qt's object tree
 * deletes it with that parent. The builders for controls set the object name, and MakeDisplay
 * starts from MakeReal and makes the result read-only. AddRow labels its control through
 * MakeLabel, which fills in an accessible name only where none is set, so a description given at
 * creation wins over the label's text.
 */
#include "platform/QtForm.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

namespace kvor::platform {

namespace {

// Turns "&Gain:" into "Gain". The colon goes before the trim, so one followed by a space stays.
QString Plain(const QString& label) {
    QString s = label;
    s.remove(QLatin1Char('&'));
    if (s.endsWith(QLatin1Char(':'))) s.chop(1);
    return s.trimmed();
}

}  // namespace

QComboBox* MakeRing(QWidget* parent, const char* name, std::initializer_list<RingItem> items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The value travels as item data, so it need not match the item's position in the list.
    for (const RingItem& item : items) box->addItem(QString::fromUtf8(item.label), item.value);
    // Long labels must not widen the page: the field may shrink, its list shows them whole.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    return box;
}

QSpinBox* MakeNumeric(QWidget* parent, const char* name, int min, int max) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(min, max);
    return spin;
}

QDoubleSpinBox* MakeReal(QWidget* parent, const char* name, double min, double max, int decimals) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // Decimals come before the range because setRange rounds its limits to the current decimals:
    // at the default two, a minimum of 0.001 would become 0.
    spin->setDecimals(decimals);
    spin->setRange(min, max);
    return spin;
}

QDoubleSpinBox* MakeDisplay(QWidget* parent, const char* name, const QString& description,
                            int decimals) {
    // The spin box clamps to this range, so a larger value would show as 99999.
    constexpr double kLimit = 99999.0;  // wide enough for pixels, micrometres per pixel, mm
    QDoubleSpinBox* spin = MakeReal(parent, name, -kLimit, kLimit, decimals);
    spin->setReadOnly(true);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setFocusPolicy(Qt::NoFocus);
    spin->setAlignment(Qt::AlignRight);
    spin->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    spin->setAccessibleName(description);
    return spin;
}

QLineEdit* MakeTextDisplay(QWidget* parent, const char* name, const QString& description) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setAccessibleName(description);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(Plain(text));
    // In a dialog, an auto-default button could be pressed by Enter typed in another field.
    button->setAutoDefault(false);
    return button;
}

QToolButton* MakeToolButton(QWidget* parent, const char* name, const QString& text,
                            const QString& what) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(what);
    button->setAccessibleName(what);
    return button;
}

QSlider* MakeSlider(QWidget* parent, const char* name, int min, int max, double scale) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(min, max);
    // With scale 10, position 25 means 2.5. At scale 1 the property is absent, which a reader must
    // take as 1, not 0.
    if (scale != 1.0) slider->setProperty("valueScale", scale);
    return slider;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    // The buddy must not be null, as it is read here.
    if (buddy->accessibleName().isEmpty()) buddy->setAccessibleName(Plain(text));
    return label;
}

QLabel* AddRow(QFormLayout* form, const QString& label, QWidget* control, QWidget* field) {
    QLabel* l = MakeLabel(form->parentWidget(), label, control);
    // A given field is the container that fills the row, while the label stays tied to the control
    // inside it.
    form->addRow(l, field ? field : control);
    return l;
}

}  // namespace kvor::platform

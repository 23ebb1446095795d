/*
 * Builds the form for the sensor's optical settings and shows the positions of its three sliders
 * as text. WithReadout creates a label beside a slider and stores it in a member; RefreshReadouts
 * later writes all three labels through ShowValue. The labels must therefore exist before the
 * sliders are connected or the first refresh runs. The drop-downs need no code of their own after
 * construction.
 */
#include "params/OpticsPage.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include "platform/QtForm.h"
#include "platform/QtWidgetValues.h"

namespace kvor::params {

OpticsPage::OpticsPage(QWidget* parent) : QWidget(parent) {
    namespace pf = platform;
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    pf::AddRow(form, tr("Power mode:"),
               pf::MakeRing(this, "DROP_PowerMode",
                            {{"MANUAL", 0}, {"AUTO POWER", 1}, {"AUTO EXPOSURE", 2}}));
    power_ = pf::MakeSlider(this, "SLIDEpower", 0, 1000);
    // Positions 1 to 100 at ten steps per millisecond stand for 0.1 to 10.0 ms.
    exposure_ = pf::MakeSlider(this, "SLIDEIntegrationTime", 1, 100, 10.0);  // 0.1 ms steps
    threshold_ = pf::MakeSlider(this, "SLIDEVideoThreshold", 10, 950);
    // Sets powerValue_ as a side effect, as the next two rows do for their labels; RefreshReadouts
    // uses all three pointers unchecked.
    pf::AddRow(form, tr("Power:"), power_, WithReadout(power_, powerValue_, tr("Power value")));
    pf::AddRow(form, tr("Exposure time:"), exposure_,
               WithReadout(exposure_, exposureValue_, tr("Exposure time value")));
    pf::AddRow(form, tr("Video threshold:"), threshold_,
               WithReadout(threshold_, thresholdValue_, tr("Video threshold value")));

    pf::AddRow(form, tr("Background:"),
               pf::MakeRing(this, "DROPbackmode", {{"OFF", 0}, {"ON", 1}}));
    pf::AddRow(form, tr("Trigger IN0:"),
               pf::MakeRing(this, "DROP_TrigMode",
                            {{"NOT USED", 0},
                             {"TRIGG-IN0 L/H", 1},
                             {"TRIGG-IN0 HIGH", 2},
                             {"LASER-ON-IN0 HIGH", 3}}));
    // The order n of the sensor's moving average: every order from 1 to 64 is valid.
    QComboBox* smooth = pf::MakeRing(this, "DROP_VideoSmooth", {{"OFF", 0}});
    // Label and stored number agree, so "5" carries 5, and OFF keeps 0.
    for (int n = 1; n <= 64; ++n) smooth->addItem(QString::number(n), n);
    // Keeps the popup to 16 entries with scrolling, as the list has 65.
    smooth->setMaxVisibleItems(16);
    pf::AddRow(form, tr("Video smoothing:"), smooth);
    pf::AddRow(form, tr("CCD operation:"),
               pf::MakeRing(this, "DROPopMode", {{"NORMAL-SPEED", 0}, {"DOUBLE-SPEED", 1}}));
    pf::AddRow(form, tr("Hardware mode:"),
               pf::MakeRing(this, "DROPhardware",
                            {{"BUTTON OFF, POTI OFF", 0},
                             {"BUTTON OFF, POTI ON", 1},
                             {"BUTTON ON, POTI OFF", 2},
                             {"BUTTON ON, POTI ON", 3}}));

    // Every drop-down here edits a sensor field: a value its list has no label for is shown
    // as its number and sent back unchanged.
    for (QComboBox* box : findChildren<QComboBox*>())
        box->setProperty(pf::kNamesUnlistedValues, true);

    // Moving one slider rewrites all three readouts, which costs little and needs just one slot.
    connect(power_, &QSlider::valueChanged, this, &OpticsPage::RefreshReadouts);
    connect(exposure_, &QSlider::valueChanged, this, &OpticsPage::RefreshReadouts);
    connect(threshold_, &QSlider::valueChanged, this, &OpticsPage::RefreshReadouts);
    // The sliders were given their starting positions before the connections were made, so the
    // labels would stay empty until the first change.
    RefreshReadouts();
}

// The label pointer is taken by reference so that the caller's member receives the new label. The
// row owns the label, and adding the slider to the layout moves it under the row too.
QWidget* OpticsPage::WithReadout(QSlider* slider, QLabel*& readout, const QString& name) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    readout = new QLabel(row);
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for the longest exposure text is reserved from the start, so the slider keeps its
    // length when the readout goes from "9.9 ms" to "10.0 ms".
    readout->setMinimumWidth(
        QFontMetrics(readout->font()).horizontalAdvance(QStringLiteral("10.0 ms ")));
    readout->setAccessibleName(name);
    layout->addWidget(slider, 1);
    layout->addWidget(readout);
    return row;
}

// A slider holds whole numbers, so a fractional quantity carries its divisor in the property
// valueScale. With a scale of 10, position 25 reads "2.5 ms"; without the property the position is
// shown as it is.
void OpticsPage::ShowValue(QSlider* slider, QLabel* readout, const QString& unit) {
    const QVariant scale = slider->property("valueScale");
    const QString text = scale.isValid()
                             ? QString::number(slider->value() / scale.toDouble(), 'f', 1)
                             : QString::number(slider->value());
    readout->setText(unit.isEmpty() ? text : text + QLatin1Char(' ') + unit);
}

// Reads the positions from the sliders themselves, so it can be called at any time after
// construction and in any order with other changes.
void OpticsPage::RefreshReadouts() {
    ShowValue(power_, powerValue_, {});
    ShowValue(exposure_, exposureValue_, QStringLiteral("ms"));
    ShowValue(threshold_, thresholdValue_, {});
}

}  // namespace kvor::params

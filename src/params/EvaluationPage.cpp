/*
 * Builds the form for the sensor's evaluation settings: drop-downs, numerics with millimetre
 * displays beside them, and the TEACH button. The constructor does all the work and keeps no
 * pointers to the controls, which stay reachable as descendants of the page. Nothing here reads or
 * writes a parameter or reacts to an edit. The drop-downs have to exist before the closing loop,
 * which marks them to show values that have no label.
 */
#include "params/EvaluationPage.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>

#include "params/ParameterRules.h"
#include "platform/QtForm.h"
#include "platform/QtWidgetValues.h"

namespace kvor::params {

namespace {

using platform::RingItem;

// A numeric with its millimetre display beside it.
QWidget* WithMillimetres(QWidget* page, QWidget* numeric, QWidget* display) {
    // Adding the two widgets to this layout makes the row their parent. They remain descendants of
    // the page, so a recursive search from the page still finds them. The equal stretch factors
    // share the width evenly.
    auto* row = new QWidget(page);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(numeric, 1);
    layout->addWidget(display, 1);
    return row;
}

}  // namespace

EvaluationPage::EvaluationPage(QWidget* parent) : QWidget(parent) {
    namespace pf = platform;
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    // The name passed here is spelled like the part after CC_ of the matching callback in
    // ParameterCallbacks.h, as with the other editable controls; keep the two in step.
    pf::AddRow(form, tr("Working mode:"),
               pf::MakeRing(this, "DROPworkmode", {{"EDGE (DIFFUSE)", 0}, {"PEAK (DIRECT)", 1}}));
    // Starts with the edge modes' labels; the working mode renames them later.
    const auto& modes = EvalModeLabels(0);  // views of string literals: null-terminated
    pf::AddRow(form, tr("Evaluation mode:"),
               pf::MakeRing(this, "DROPevalmode",
                            {{modes[0].data(), 0},
                             {modes[1].data(), 1},
                             {modes[2].data(), 2},
                             {modes[3].data(), 3}}));

    // The limits are those of an unsigned 16-bit number; the sensor's pixel count plays no part
    // here.
    QSpinBox* upper = pf::MakeNumeric(this, "NEDITToleranceUP", 0, 65535);
    QSpinBox* lower = pf::MakeNumeric(this, "NEDITToleranceLO", 0, 65535);
    QSpinBox* teach = pf::MakeNumeric(this, "NEDITTeach", 0, 65535);
    auto* upperMm = pf::MakeDisplay(this, "NDISPToleranceUPmm", tr("Upper tolerance in mm"), 3);
    auto* lowerMm = pf::MakeDisplay(this, "NDISPToleranceLOmm", tr("Lower tolerance in mm"), 3);
    auto* teachMm = pf::MakeDisplay(this, "NDISPTeachmm", tr("Teach value in mm"), 3);
    // A spin box forces what it is given into its range, so negative and large millimetre values
    // need these wide limits.
    for (auto* d : {upperMm, lowerMm, teachMm}) {
        d->setRange(-9999.0, 9999.0);
        d->setSuffix(QStringLiteral(" mm"));
    }
    QPushButton* teachButton = pf::MakeButton(this, "ButtonTeach", tr("TEACH"));
    pf::AddRow(form, tr("Upper tolerance:"), upper, WithMillimetres(this, upper, upperMm));
    pf::AddRow(form, tr("Lower tolerance:"), lower, WithMillimetres(this, lower, lowerMm));
    pf::AddRow(form, tr("Teach value:"), teach, WithMillimetres(this, teach, teachMm));
    // The empty label keeps the button in the field column, under the teach value.
    form->addRow(QString(), teachButton);

    pf::AddRow(form, tr("Polarity:"),
               pf::MakeRing(this, "DROPpolarity", {{"0 V (NPN)", 0}, {"+24 V DC (PNP)", 1}}));
    pf::AddRow(
        form, tr("Digital out:"),
        pf::MakeRing(
            this, "DROPoutmode",
            {{"[ - ]OUT0, [+]OUT1", 0}, {"[ - ]OUT0, [OK]OUT1", 1}, {"[OK]OUT0, [+]OUT1", 2}}));
    // The number paired with a label is the count itself, not its place in the list: "64" goes
    // with 64 although it stands at index 6.
    pf::AddRow(form, tr("Average:"),
               pf::MakeRing(this, "DROPaverage",
                            {{"1", 1},
                             {"2", 2},
                             {"4", 4},
                             {"8", 8},
                             {"16", 16},
                             {"32", 32},
                             {"64", 64},
                             {"128", 128},
                             {"256", 256},
                             {"512", 512}}));
    pf::AddRow(form, tr("Analog out:"),
               pf::MakeRing(this, "DROPanaMode",
                            {{"VALUE", 0},
                             {"MAXIMUM", 1},
                             {"MINIMUM", 2},
                             {"MAX - MIN", 3},
                             {"MODE 4", 4},
                             {"MODE 5", 5},
                             {"MODE 6", 6},
                             {"MODE 7", 7}}));
    // A drop-down added to this page belongs above the loop that follows, since findChildren
    // returns just the boxes that exist when it runs.
    pf::AddRow(form, tr("Analog zoom:"),
               pf::MakeRing(this, "DROPzoomMode", {{"OFF", 0}, {"ZOOM 1", 1}, {"ZOOM 2", 2}}));

    // Every drop-down here edits a sensor field: a value its list has no label for is shown
    // as its number and sent back unchanged.
    for (QComboBox* box : findChildren<QComboBox*>())
        box->setProperty(pf::kNamesUnlistedValues, true);
}

}  // namespace kvor::params

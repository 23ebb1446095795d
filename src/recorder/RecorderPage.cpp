/*
 * Builds the recorder page from top to bottom: the settings form, the START and STOP buttons, the
 * progress fields and the status line. It only creates and arranges widgets and connects no
 * signals. The controls get fixed names as plain strings, which the compiler cannot check, so a
 * changed name must also change wherever it is looked up. Qt's parent and child ownership deletes
 * the widgets with the page.
 */
#include "recorder/RecorderPage.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/QtForm.h"
#include "platform/QtWidgetValues.h"
#include "recorder/Recording.h"

namespace kvor::recorder {

namespace pf = platform;

RecorderPage::RecorderPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* settings = new QWidget(this);
    auto* form = new QFormLayout(settings);
    form->setContentsMargins(0, 0, 0, 0);
    // Lets the fields take up the spare width whatever the platform style would choose.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    QWidget* fileRow = BuildFileRow();
    // BuildFileRow returns only the row, so its line edit is found by type. That works while the
    // row holds a single QLineEdit; with a second one, the search could return the wrong field.
    pf::AddRow(form, tr("Recorder file:"), fileRow->findChild<QLineEdit*>(), fileRow);
    // The sensor's RS-232 mode field: a value the list has no label for is shown as its number.
    QComboBox* mode = pf::MakeRing(settings, "DROPrs232mode",
                                   {{"STATIC(REC)", 0},
                                    {"EXT-IN0-L/H", 1},
                                    {"EXT-IN0-L/H(3-BYTE)", 2},
                                    {"CONTINUOUS", 3},
                                    {"MODE 4", 4}});
    mode->setProperty(pf::kNamesUnlistedValues, true);
    pf::AddRow(form, tr("RS-232 mode:"), mode);
    // The recorder file's header keeps the number of samples in 16 bits, so kMaxSamples must not
    // go above 65535.
    QSpinBox* samples = pf::MakeNumeric(settings, "NUMsample", 1, kMaxSamples);
    samples->setValue(100);
    pf::AddRow(form, tr("Samples:"), samples);
    // Beyond the documented 3600 s the field also takes the service entry.
    auto* interval = pf::MakeReal(settings, "NUMinctime", 0.1, 9999.0, 1);
    // The suffix is only shown; the field's value stays a plain number of seconds.
    interval->setSuffix(QStringLiteral(" s"));
    interval->setValue(1.0);
    pf::AddRow(form, tr("Interval:"), interval);
    layout->addWidget(settings);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pf::MakeButton(this, "CBTNStartRecord", tr("START")));
    buttons->addWidget(pf::MakeButton(this, "PICBTNStopRecord", tr("STOP")));
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(BuildProgress());

    layout->addWidget(BuildStatus());
    // Takes the spare height, so that the rows above stay together at the top.
    layout->addStretch(1);
}

namespace {
// Carries the colour of the recorder status text: the recording sets it as this widget's
// background (the window has no text-colour role), and the status label takes it over.
class StatusColour : public QWidget {
  public:
    // The widget is in no layout, so without hide() it would lie over the page's top left corner.
    // Palette changes reach it while hidden. It borrows the label and does not own it.
    StatusColour(QWidget* parent, QLabel* status) : QWidget(parent), status_(status) {
        setObjectName(QStringLiteral("COLORrecstatus"));
        hide();
    }

  protected:
    void changeEvent(QEvent* e) override {
        // Only a colour set on this widget counts, not one passed down from the window.
        if (e->type() == QEvent::PaletteChange && testAttribute(Qt::WA_SetPalette)) {
            // Works on a copy of the label's palette, so its other colours stay. The colour must
            // have been set under the Base role: red there becomes red WindowText, with which a
            // QLabel draws its text.
            QPalette p = status_->palette();
            p.setColor(QPalette::WindowText, palette().color(QPalette::Base));
            status_->setPalette(p);
        }
        // QWidget has its own handling of change events, so each one is passed on, palette changes
        // included.
        QWidget::changeEvent(e);
    }

  private:
    QLabel* status_;
};
}  // namespace

QWidget* RecorderPage::BuildStatus() {
    auto* status = new QLabel(this);
    status->setObjectName(QStringLiteral("TEXTrecstatus"));
    status->setAccessibleName(tr("Recorder status"));
    QFont bold = status->font();
    bold.setBold(true);
    status->setFont(bold);
    // Measured after the bold font is set, as the metrics follow the label's font: a height of 16
    // gives 24 pixels. The line keeps this room while it has no text, so the page does not jump
    // when some appears.
    status->setMinimumHeight(status->fontMetrics().height() + 8);
    // No pointer is kept: the page owns the object as its parent, and it can be found by its
    // object name.
    new StatusColour(this, status);
    return status;
}

QWidget* RecorderPage::BuildFileRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLineEdit* file = pf::MakeTextDisplay(row, "STRINGrecfile", tr("Recorder file"));
    QToolButton* choose =
        pf::MakeToolButton(row, "PICBTNrecfile", tr("..."), tr("Choose recorder file"));
    // The stretch of 1 gives the file name the spare width, while the button keeps its size.
    layout->addWidget(file, 1);
    layout->addWidget(choose);
    return row;
}

// Start date and time, samples so far and the duration of the recording.
QWidget* RecorderPage::BuildProgress() {
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    QLineEdit* date = pf::MakeTextDisplay(box, "STRINGdate", tr("Date"));
    QLineEdit* time = pf::MakeTextDisplay(box, "STRINGtime", tr("Time"));
    // MakeLabel is given the field it belongs to, so the fields are created before their labels.
    grid->addWidget(pf::MakeLabel(box, tr("Date:"), date), 0, 0);
    grid->addWidget(date, 0, 1);
    grid->addWidget(pf::MakeLabel(box, tr("Time:"), time), 0, 2);
    grid->addWidget(time, 0, 3);

    auto* counter = pf::MakeDisplay(box, "NUMcounter", tr("Samples recorded"), 0);
    grid->addWidget(pf::MakeLabel(box, tr("Sample:"), counter), 1, 0);
    grid->addWidget(counter, 1, 1);

    struct Part {
        const char* name;
        QString label;
    };
    // The order is the order on screen and must match the "(d h m s)" in the label below: a
    // duration of 1 day, 2 hours, 3 minutes and 4 seconds reads 1, 2, 3, 4.
    const Part parts[] = {{"NUMdays", tr("Days")},
                          {"NUMhours", tr("Hours")},
                          {"NUMminutes", tr("Minutes")},
                          {"NUMseconds", tr("Seconds")}};
    auto* duration = new QHBoxLayout;
    for (const Part& p : parts) {
        auto* display = pf::MakeDisplay(box, p.name, p.label, 0);
        // The four fields share one label, so the tooltip tells which unit each one shows.
        display->setToolTip(p.label);
        duration->addWidget(display);
    }
    // The label covers columns 0 and 1 and the fields columns 2 and 3, in line with the two pairs
    // of the date and time row.
    grid->addWidget(new QLabel(tr("Duration (d h m s):"), box), 2, 0, 1, 2);
    grid->addLayout(duration, 2, 2, 1, 2);
    return box;
}

}  // namespace kvor::recorder

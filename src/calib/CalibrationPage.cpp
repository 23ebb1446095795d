#include "calib/CalibrationPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "core/CalibrationFields.h"
#include "platform/QtForm.h"

namespace kvor::calib {

namespace pf = platform;

namespace {

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(text);
    return box;
}

}  // namespace

CalibrationPage::CalibrationPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // The tallest page: kept compact so that the default window size holds it.
    layout->setSpacing(4);

    auto* caption = new QLabel(tr("CALIBRATION"), this);
    caption->setObjectName(QStringLiteral("TEXTcalibration"));
    caption->setAccessibleName(caption->text());
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    layout->addWidget(caption);

    auto* description = new QPlainTextEdit(this);
    description->setObjectName(QStringLiteral("TBOXcalib"));
    description->setAccessibleName(tr("Sensor description"));
    description->setReadOnly(true);
    description->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A right double click switches the view: a text menu on the first press would take the
    // second one.
    description->setContextMenuPolicy(Qt::PreventContextMenu);
    // Four whole lines inside the document's margins, so no scroll bar: the box counts a line
    // as shown only with a pixel to spare.
    const int lineHeight = description->fontMetrics().lineSpacing();
    const int margin = static_cast<int>(std::ceil(description->document()->documentMargin()));
    description->setFixedHeight(4 * lineHeight + 2 * description->frameWidth() + 2 * margin + 2);
    layout->addWidget(description);

    layout->addWidget(BuildServiceRow());

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("CalibTabs"));
    tabs->setAccessibleName(tr("Calibration pages"));
    tabs->addTab(BuildCalibDataPage(), tr("Calibration data"));
    layout->addWidget(tabs, 1);
}

QWidget* CalibrationPage::BuildServiceRow() {
    auto* row = new QWidget(this);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    QPushButton* read = pf::MakeButton(row, "ReadXFLASH", tr("Read XFLASH"));
    QPushButton* write = pf::MakeButton(row, "WriteXFLASH", tr("Write XFLASH"));
    QCheckBox* header = MakeCheck(row, "RBTHeader", tr("Header"));
    QCheckBox* lookup = MakeCheck(row, "RBTLookup", tr("Lookup table"));
    QCheckBox* linear = MakeCheck(row, "BINSWspicalibration", tr("Linearisation"));
    grid->addWidget(read, 0, 0);
    grid->addWidget(write, 0, 1);
    grid->addWidget(header, 1, 0);
    grid->addWidget(lookup, 1, 1);
    grid->addWidget(linear, 2, 0, 1, 2);
    header->setChecked(true);
    for (QWidget* w :
         {static_cast<QWidget*>(read), static_cast<QWidget*>(write), static_cast<QWidget*>(header),
          static_cast<QWidget*>(lookup), static_cast<QWidget*>(linear)}) {
        w->hide();  // shown by the service and linearisation views only
    }
    return row;
}

QWidget* CalibrationPage::BuildCalibDataPage() {
    constexpr double kU32Max = std::numeric_limits<std::uint32_t>::max();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("CalibDataPage"));
    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    auto* fileRow = new QWidget(page);
    auto* fileLayout = new QHBoxLayout(fileRow);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    QLineEdit* file = pf::MakeTextDisplay(fileRow, "STRINGcalibfile", tr("Calibration file"));
    QToolButton* choose =
        pf::MakeToolButton(fileRow, "PICBTNcalibfile", tr("..."), tr("Choose calibration file"));
    fileLayout->addWidget(file, 1);
    fileLayout->addWidget(choose);
    choose->setEnabled(false);  // loading belongs to the service view
    pf::AddRow(form, tr("File:"), file, fileRow);

    QWidget* fields[] = {
        pf::MakeRing(page, "DROPhwtype", {}),
        pf::MakeNumeric(page, "NUMserialno", 0, 65535),  // SER-NO is 16 bits
        // UM-OFFSET and UM-RANGE are unsigned 32-bit: more than a whole-number box holds.
        pf::MakeReal(page, "NUMumoffset", 0.0, kU32Max, 0),
        pf::MakeReal(page, "NUMslope", 0.0, 262144.0, kSlopeDecimals),  // all of UM-SLOPE
        pf::MakeReal(page, "NUMumrange", 0.0, kU32Max, 0),
        pf::MakeNumeric(page, "NUMxfdivisor", 0, 65535),
        pf::MakeNumeric(page, "NUMxfsize", 0, 65535),
    };
    const QString labels[] = {tr("HW-TYPE:"),          tr("SER-NO:"),        tr("UM-OFFSET [µm]:"),
                              tr("Slope [µm/pixel]:"), tr("UM-RANGE [µm]:"), tr("XF-DIVISOR:"),
                              tr("XF-SIZE:")};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        pf::AddRow(form, labels[i], fields[i]);
        fields[i]->setEnabled(false);  // editable in the service view only
    }
    return page;
}

}  // namespace kvor::calib

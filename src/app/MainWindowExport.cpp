// Keeping what the charts show: the visible chart as a picture, the roll chart's history by
// time as a table, the current values on the clipboard.
#include <qcustomplot.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QTimeZone>

#include "app/MainWindow.h"
#include "ui_MainWindow.h"

namespace kvor::app {

namespace {

constexpr const char* kTraceNames[measure::kRollTraces] = {"Upper band", "Lower band", "Teach",
                                                           "Value",      "B",          "A"};

// The unit of the value axis's name, "[pixel]" of "Measurement-Value [pixel]".
QString UnitOf(const std::string& axisName) {
    const auto open = axisName.rfind('[');
    return open == std::string::npos ? QString() : QString::fromStdString(axisName.substr(open));
}

QString Iso(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

}  // namespace

QCustomPlot* MainWindow::VisibleChart() const {
    return ui_->VideoGraph->isVisible() ? ui_->VideoGraph : ui_->RollChart;
}

// The format follows the file's ending: .png, .svg or .pdf. The picture has the export size,
// whatever the size of the chart on the screen.
bool MainWindow::SaveChartImage(const QString& path) {
    QCustomPlot* plot = VisibleChart();
    const QString suffix = QFileInfo(path).suffix().toLower();
    const int w = exportSize_.width(), h = exportSize_.height();
    if (suffix == QLatin1String("png")) return plot->savePng(path, w, h);
    if (suffix == QLatin1String("pdf")) return plot->savePdf(path, w, h);
    if (suffix != QLatin1String("svg")) return false;
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(exportSize_);
    svg.setViewBox(QRect(QPoint(0, 0), exportSize_));
    svg.setTitle(windowTitle());
    QCPPainter painter;
    if (!painter.begin(&svg)) return false;
    plot->toPainter(&painter, w, h);
    return painter.end() && QFileInfo(path).size() > 0;
}

// Asks for the picture's size, starting from the last one; false when cancelled.
bool MainWindow::AskExportSize() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Picture size"));
    auto* form = new QFormLayout(&dialog);
    auto* width = new QSpinBox(&dialog);
    auto* height = new QSpinBox(&dialog);
    for (QSpinBox* box : {width, height}) {
        box->setRange(200, 10000);
        box->setSuffix(QStringLiteral(" px"));
    }
    width->setValue(exportSize_.width());
    height->setValue(exportSize_.height());
    form->addRow(QStringLiteral("Width:"), width);
    form->addRow(QStringLiteral("Height:"), height);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    exportSize_ = QSize(width->value(), height->value());
    return true;
}

// One line per time slot of the span shown (the whole 10 minutes while the chart shows its
// 100 samples): when its last sample came, how many samples it holds, and each trace's last,
// least and largest value. UTF-8, comma-separated, ISO-8601 times in UTC with milliseconds.
bool MainWindow::ExportRollHistory(const QString& path) {
    const RollView view = CurrentRollView();
    const auto span = view == RollView::Samples ? measure::RollSpan::TenMinutes
                                                : static_cast<measure::RollSpan>(int(view) - 1);
    const QString unit = UnitOf(timelineUnit_);
    QString text = QStringLiteral("Time (UTC),Samples");
    for (const char* name : kTraceNames) {
        const QString n = QString::fromLatin1(name);
        text += QStringLiteral(",%1 %2,%1 min %2,%1 max %2").arg(n, unit);
    }
    text += QLatin1Char('\n');
    for (const measure::RollSlot& slot : timeline_.Slots(span, timeline_.NewestTime())) {
        text += Iso(slot.wallMs) + QLatin1Char(',') + QString::number(slot.samples);
        for (std::size_t t = 0; t < measure::kRollTraces; ++t) {
            for (double v : {slot.last[t], slot.min[t], slot.max[t]})
                text += QLatin1Char(',') + QString::number(v, 'g', 12);
        }
        text += QLatin1Char('\n');
    }
    QSaveFile file(path);  // the old file stays unless the new one is written whole
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size() && file.commit();
}

// The value displays as "name<TAB>value" lines, as a spreadsheet takes them.
QString MainWindow::CurrentValuesText() const {
    QString text;
    for (QLabel* label : ui_->MainArea->findChildren<QLabel*>()) {
        auto* display = qobject_cast<QAbstractSpinBox*>(label->buddy());
        if (!display || display->isHidden() || ui_->TABmain->isAncestorOf(display)) continue;
        text += label->text() + QLatin1Char('\t') + display->text() + QLatin1Char('\n');
    }
    return text;
}

void MainWindow::CopyValues() { QGuiApplication::clipboard()->setText(CurrentValuesText()); }

void MainWindow::SetUpChartMenu(QMenu* menu) {
    auto report = [this](bool written, const QString& path) {
        if (!written && messageHook_)
            messageHook_(QStringLiteral("Export"),
                         QStringLiteral("Could not write %1").arg(QDir::toNativeSeparators(path)));
    };
    QAction* image = menu->addAction(QStringLiteral("Save chart as picture..."));
    image->setObjectName(QStringLiteral("ActionSaveChart"));
    connect(image, &QAction::triggered, this, [this, report] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save chart as picture"), QDir(programDir_).filePath("chart.png"),
            QStringLiteral("PNG picture (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)"));
        if (!path.isEmpty() && AskExportSize()) report(SaveChartImage(path), path);
    });
    QAction* csv = menu->addAction(QStringLiteral("Export roll history (CSV)..."));
    csv->setObjectName(QStringLiteral("ActionExportHistory"));
    connect(csv, &QAction::triggered, this, [this, report] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Export roll history"),
            QDir(programDir_).filePath("roll-history.csv"), QStringLiteral("CSV table (*.csv)"));
        if (!path.isEmpty()) report(ExportRollHistory(path), path);
    });
    QAction* copy = menu->addAction(QStringLiteral("Copy values"));
    copy->setObjectName(QStringLiteral("ActionCopyValues"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, [this] { CopyValues(); });
    // The same key while the menu is closed. A text field claims it for itself; the log and
    // the other texts that can only be read copy what is selected in them, if anything.
    auto* copyKey = new QAction(this);
    copyKey->setShortcut(QKeySequence::Copy);
    copyKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(copyKey);
    connect(copyKey, &QAction::triggered, this, [this] {
        QWidget* focus = QApplication::focusWidget();
        if (auto* text = qobject_cast<QPlainTextEdit*>(focus);
            text && text->textCursor().hasSelection()) {
            text->copy();
        } else if (auto* label = qobject_cast<QLabel*>(focus); label && label->hasSelectedText()) {
            QGuiApplication::clipboard()->setText(label->selectedText());
        } else {
            CopyValues();
        }
    });
    menu->addSeparator();
    QAction* help = menu->addAction(QStringLiteral("Help on the focused control"));
    help->setObjectName(QStringLiteral("ActionHelp"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::ApplicationShortcut);
    addAction(help);  // F1 works while the menu is closed
    connect(help, &QAction::triggered, this, [this] {
        if (helpRequester_) helpRequester_();
    });
    QAction* about = menu->addAction(QStringLiteral("About K-VOR-MX-Scope..."));
    about->setObjectName(QStringLiteral("ActionAbout"));
    connect(about, &QAction::triggered, this, [this] { ShowAbout(); });
}

}  // namespace kvor::app

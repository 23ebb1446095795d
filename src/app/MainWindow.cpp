#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGraphicsColorizeEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/FramePacer.h"
#include "app/HelpPopup.h"
#include "app/LinkBar.h"
#include "app/StablePaletteStyle.h"
#include "app/UnsentEdits.h"
#include "connection/ConnectionPage.h"
#include "core/FileNames.h"
#include "core/Utf8.h"
#include "params/OpticsPage.h"
#include "platform/QtWidgetValues.h"
#include "ui_MainWindow.h"

namespace kvor::app {

using namespace core;

namespace {

namespace pf = platform;

// The widget that plays each role, by object name.
struct Role {
    Ctl ctl;
    const char* objectName;
};
constexpr Role kRoles[] = {
    {Ctl::Run, "BTNRun"},
    {Ctl::Stop, "BTNStop"},
    {Ctl::Video, "BTNVideo"},
    {Ctl::Send, "BTNSend"},
    {Ctl::Get, "BTNGet"},
    {Ctl::Reset, "ButtonReset"},
    {Ctl::ComPortDisplay, "NDISPComPort"},
    {Ctl::IpAddressDisplay, "STRINGIpDisplay"},
    {Ctl::UpperTolMm, "NDISPUpperTolMm"},
    {Ctl::LowerTolMm, "NDISPLowerTolMm"},
    {Ctl::Teach, "ButtonTeach"},
    {Ctl::WorkingMode, "DROPworkmode"},
    {Ctl::UpperTolerance, "NEDITToleranceUP"},
    {Ctl::LowerTolerance, "NEDITToleranceLO"},
    {Ctl::VideoSmooth, "DROP_VideoSmooth"},
    {Ctl::HardwareMode, "DROPhardware"},
    {Ctl::PowerMode, "DROP_PowerMode"},
    {Ctl::PowerSlider, "SLIDEpower"},
    {Ctl::ExposureSlider, "SLIDEIntegrationTime"},
    {Ctl::RecStart, "CBTNStartRecord"},
    {Ctl::RecInterval, "NUMinctime"},
    {Ctl::RecSamples, "NUMsample"},
    {Ctl::RecFile, "STRINGrecfile"},
    {Ctl::RecFileButton, "PICBTNrecfile"},
    {Ctl::RecDate, "STRINGdate"},
    {Ctl::Rs232Mode, "DROPrs232mode"},
    {Ctl::ComType, "DROPComType"},
    {Ctl::ComPort, "NUMrs232comport"},
    {Ctl::BaudRate, "DROPBaudRate"},
    {Ctl::IpAddress, "STRINGipAddress"},
    {Ctl::IpHistoryButton, "STRINGipAddress"},  // the drop-down button of the address field
    {Ctl::IpAddButton, "EDITIpAdress"},
    {Ctl::PortNumber, "STRINGportNumber"},
    {Ctl::Connect, "CBTNTryToConnect"},
    {Ctl::Disconnect, "CBTNDisconnect"},
    {Ctl::Accept, "CBTNAcceptComSetting"},
    {Ctl::ChangeBaudRate, "CBTNChangeBaudRate"},
    {Ctl::HwInfoFile, "CBTNGenerateHWInfoFile"},
    {Ctl::CalSerialNo, "NUMserialno"},
    {Ctl::CalHwType, "DROPhwtype"},
    {Ctl::CalOffset, "NUMumoffset"},
    {Ctl::CalSlope, "NUMslope"},
    {Ctl::CalRange, "NUMumrange"},
    {Ctl::CalDivisor, "NUMxfdivisor"},
    {Ctl::CalSize, "NUMxfsize"},
    {Ctl::MvalDisplay, "NDISPMval"},
    {Ctl::MaxDisplay, "NDISPMax"},
    {Ctl::MinDisplay, "NDISPMin"},
    {Ctl::TempDisplay, "NDISPCTemp"},
    // Parameter controls (object names of the parameter pages)
    {Ctl::TeachValue, "NEDITTeach"},
    {Ctl::TeachMm, "NDISPTeachmm"},
    {Ctl::EvalMode, "DROPevalmode"},
    {Ctl::Polarity, "DROPpolarity"},
    {Ctl::DigitalOutMode, "DROPoutmode"},
    {Ctl::Average, "DROPaverage"},
    {Ctl::AnalogOutMode, "DROPanaMode"},
    {Ctl::ZoomMode, "DROPzoomMode"},
    {Ctl::UpperTolPageMm, "NDISPToleranceUPmm"},
    {Ctl::LowerTolPageMm, "NDISPToleranceLOmm"},
    {Ctl::VideoThreshold, "SLIDEVideoThreshold"},
    {Ctl::TriggerMode, "DROP_TrigMode"},
    {Ctl::BackgroundMode, "DROPbackmode"},
    {Ctl::CcdMode, "DROPopMode"},
    {Ctl::EvalBegin, "NEDITEdgeLeft"},
    {Ctl::EvalEnd, "NEDITEdgeRight"},
    {Ctl::EvalModeDisplay, "STRINGevalmode"},
    {Ctl::RadioRam, "RBTRam"},
    {Ctl::RadioEeprom, "RBTEeprom"},
    {Ctl::RadioFile, "RBTFile"},
    // Calibration page
    {Ctl::CalDescription, "TBOXcalib"},
    {Ctl::CalCaption, "TEXTcalibration"},
    {Ctl::CalRead, "ReadXFLASH"},
    {Ctl::CalWrite, "WriteXFLASH"},
    {Ctl::CalHeaderOption, "RBTHeader"},
    {Ctl::CalLookupOption, "RBTLookup"},
    {Ctl::CalLinearisation, "BINSWspicalibration"},
    {Ctl::CalFile, "STRINGcalibfile"},
    {Ctl::CalFileButton, "PICBTNcalibfile"},
    // Recorder page
    {Ctl::RecStop, "PICBTNStopRecord"},
    {Ctl::RecTime, "STRINGtime"},
    {Ctl::RecCounter, "NUMcounter"},
    {Ctl::RecDays, "NUMdays"},
    {Ctl::RecHours, "NUMhours"},
    {Ctl::RecMinutes, "NUMminutes"},
    {Ctl::RecSeconds, "NUMseconds"},
    {Ctl::RecStatus, "TEXTrecstatus"},
    {Ctl::RecStatusColour, "COLORrecstatus"},
    // Measurement displays and acquisition controls
    {Ctl::EdgeLeftDisplay, "NDISPEdgeLeft"},
    {Ctl::EdgeRightDisplay, "NDISPEdgeRight"},
    {Ctl::PixelValueDisplay, "NDISPValue"},
    {Ctl::MmValueDisplay, "NDISPValueMm"},
    {Ctl::RateDisplay, "NDISPRate"},
    {Ctl::InputLamp1, "LEDInput1"},
    {Ctl::InputLamp2, "LEDInput2"},
    {Ctl::MillimetreSwitch, "BINSWmillimeter"},
    {Ctl::ZoomToggle, "TOGGButtonZoom"},
    {Ctl::RollChart, "RollChart"},
    {Ctl::VideoGraph, "VideoGraph"},
    {Ctl::VideoView, "DECOvideo"},
    {Ctl::MaxMinDeco, "DECOmaxmin1"},
    {Ctl::TempDeco, "DECOctemp"},
    {Ctl::Reconnect, "BTNReconnect"},
    {Ctl::SerialDevice, "DROPserialDevice"},
};

// Value displays that stop looking live while the link is lost.
constexpr Ctl kLiveDisplays[] = {
    Ctl::PixelValueDisplay, Ctl::MmValueDisplay, Ctl::EdgeLeftDisplay, Ctl::EdgeRightDisplay,
    Ctl::MvalDisplay,       Ctl::MaxDisplay,     Ctl::MinDisplay,      Ctl::TempDisplay,
    Ctl::RateDisplay,       Ctl::UpperTolMm,     Ctl::LowerTolMm,
};

// The displays of measured values, which a new connection clears.
constexpr Ctl kMeasuredDisplays[] = {
    Ctl::PixelValueDisplay, Ctl::MmValueDisplay, Ctl::EdgeLeftDisplay,
    Ctl::EdgeRightDisplay,  Ctl::MvalDisplay,    Ctl::MaxDisplay,
    Ctl::MinDisplay,        Ctl::TempDisplay,    Ctl::RateDisplay,
};
constexpr Ctl kInputLamps[] = {Ctl::InputLamp1, Ctl::InputLamp2};

// WCAG relative luminance and contrast ratio of two colours.
double Luminance(const QColor& c) {
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// What is not UTF-8 (a sensor's text in Latin-1) is read as Latin-1, as kvor-cli and the
// Python module read it, rather than shown as replacement characters.
QString ToQt(std::string_view s) {
    if (!core::IsUtf8(s)) return QString::fromStdString(core::Utf8OrLatin1(s));
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()) {
    ui_->setupUi(this);
    SetUpLayout();
    help_ = new HelpPopup(ui_->MainArea);
    SetUpLinkBar();
    ResolveControls();
    SetUpLogButtons();
    SetUpChartBar();
    SetUpChartFrames();
    SetUpOperatorView();
    SetUpUnsentEdits();
    SetUpRecordingAction();
    SetUpVideoReadout();
    SetUpHelpBox();
    logo_ = new QLabel(ui_->Branding);
    logo_->setObjectName(QStringLiteral("Logo"));
    logo_->setAccessibleName(QStringLiteral("Logo"));
    logo_->hide();
    ui_->Branding->setFixedHeight(0);
    statusPacer_ = new FramePacer(this, kFrameMs, [this] { ApplyStatus(); });
    statusPacer_->setObjectName(QStringLiteral("statusPacer"));
    new PaintPacer(this, kFrameMs);
    messageHook_ = [this](const QString& title, const QString& text) {
        QMessageBox::warning(this, title, text);
    };
}

MainWindow::~MainWindow() {
    if (busy_) QApplication::restoreOverrideCursor();
}

// When the window grows, the charts take the width and the height, the connection log the
// height of the pages; the pages and the columns of buttons and displays keep their natural
// width. Where the screen is smaller than the window's minimum (a small screen, large
// scaling), the whole area scrolls instead of being cut.
void MainWindow::SetUpLayout() {
    ui_->BodyLayout->setStretch(0, 0);
    ui_->BodyLayout->setStretch(1, 1);
    // The buttons and displays above the charts move into one block of their natural width.
    auto* controls = new QWidget(ui_->MainArea);
    controls->setObjectName(QStringLiteral("SideControls"));
    controls->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui_->SideLayout->spacing());
    for (QLayout* part :
         {static_cast<QLayout*>(ui_->SensorButtons), static_cast<QLayout*>(ui_->MemoryRow),
          static_cast<QLayout*>(ui_->MeasureDisplays), static_cast<QLayout*>(ui_->ValueDisplays)}) {
        ui_->SideLayout->removeItem(part);
        column->addLayout(part);
    }
    ui_->SideLayout->insertWidget(0, controls, 0, Qt::AlignLeft);
    ui_->SideLayout->setStretch(1, 1);  // the charts
    QWidget* area = takeCentralWidget();
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MainScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(area);
    setCentralWidget(scroll);
    const QSize design(kDefaultWidth, kDefaultHeight);
    setMinimumSize(screen() ? design.boundedTo(screen()->availableSize()) : design);
}

// The help box shown beside ConnectionPage, RecorderPage and some main-window controls.
void MainWindow::SetUpHelpBox() {
    helpBox_ = new QLabel(ui_->MainArea);
    helpBox_->setObjectName(QStringLiteral("HelpBox1"));
    helpBox_->setAccessibleName(QStringLiteral("Help box"));
    helpBox_->setFrameShape(QFrame::Box);
    helpBox_->setAutoFillBackground(true);
    // Tooltip colours of the desktop's palette, so a dark theme stays legible.
    helpBox_->setBackgroundRole(QPalette::ToolTipBase);
    helpBox_->setForegroundRole(QPalette::ToolTipText);
    helpBox_->setMargin(4);
    helpBox_->setTextFormat(Qt::PlainText);
    helpBox_->installEventFilter(this);
    HideHelpBoxes();
}

void MainWindow::ResolveControls() {
    for (const Role& role : kRoles) {
        const auto i = static_cast<std::size_t>(role.ctl);
        QWidget* w = findChild<QWidget*>(QString::fromLatin1(role.objectName));
        controls_[i] = w;
        if (w && ui_->ConnectionPage->isAncestorOf(w)) {
            readouts_[i] = Readout::Connection;
        } else if (w && ui_->OpticsPage->isAncestorOf(w)) {
            readouts_[i] = Readout::Optics;
        }
    }
}

QWidget* MainWindow::Control(Ctl c) const {
    const auto i = static_cast<std::size_t>(c);
    return i < controls_.size() ? controls_[i] : nullptr;
}

QTabWidget* MainWindow::Tabs() const { return ui_->TABmain; }
QLineEdit* MainWindow::StatusLine() const { return ui_->StatusLine; }
QPlainTextEdit* MainWindow::ConnectionLog() const { return Find<QPlainTextEdit>("ConnectionLog"); }
connection::ConnectionPage* MainWindow::Connection() const { return ui_->ConnectionPage; }

// --- reports

// A running loop reports a status with every poll, thousands a second, and laying out a
// new text costs the line edit more than a poll over TCP. The newest text is kept and shown
// at once when the line has not changed for a frame time, else at the end of that frame
// time, so the line always ends on the last text and follows it within 40 ms.
void MainWindow::ShowStatus(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (statusHook_) statusHook_(ToQt(text));
    statusPending_.assign(text);
    if (statusPacer_->Ask()) ApplyStatus();
}

void MainWindow::ApplyStatus() {
    const QString text = ToQt(statusPending_);
    if (ui_->StatusLine->text() == text) return;
    ui_->StatusLine->setText(text);
    ui_->StatusLine->setCursorPosition(0);
}

// Every line starts with the time to the millisecond and the target it concerns; empty lines
// stay empty, so the blank line that closes an identification still separates.
void MainWindow::AppendLog(std::string_view text) {
    QPlainTextEdit* log = ConnectionLog();
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(logRed_ ? QColor(0xFF, 0x00, 0x00) : QColor(Qt::black));
    const QStringList pieces = ToQt(text).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].isEmpty()) {
            if (logLineStart_) cursor.insertText(LogPrefix(), format);
            cursor.insertText(pieces[i], format);
            logLineStart_ = false;
        }
        if (i + 1 < pieces.size()) {
            cursor.insertText(QStringLiteral("\n"), format);
            logLineStart_ = true;
        }
    }
    log->moveCursor(QTextCursor::End);
    log->ensureCursorVisible();
}

QString MainWindow::LogPrefix() const {
    const QTime now = logClock_ ? logClock_() : QTime::currentTime();
    QString prefix = now.toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ');
    if (!logTarget_.isEmpty()) prefix += QLatin1Char('[') + logTarget_ + QStringLiteral("] ");
    return prefix;
}

void MainWindow::SetLogTarget(std::string_view target) { logTarget_ = ToQt(target); }

void MainWindow::SetUpLogButtons() {
    if (auto* copy = Find<QPushButton>("BTNCopyLog"))
        connect(copy, &QPushButton::clicked, this, &MainWindow::CopyLog);
    auto* save = Find<QPushButton>("BTNSaveLog");
    if (!save) return;
    connect(save, &QPushButton::clicked, this, [this] {
        const QString path =
            logFileChooser_ ? logFileChooser_()
                            : QFileDialog::getSaveFileName(
                                  this, tr("Save the connection log"),
                                  QDir(programDir_).filePath(QStringLiteral("connection-log.txt")),
                                  tr("Text files (*.txt);;All files (*)"));
        if (path.isEmpty()) return;
        ShowStatus(SaveLog(path) ? "Connection log saved: " + path.toStdString()
                                 : "Connection log NOT saved: " + path.toStdString());
    });
}

void MainWindow::CopyLog() { QApplication::clipboard()->setText(ConnectionLog()->toPlainText()); }

bool MainWindow::SaveLog(const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = ConnectionLog()->toPlainText().toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// --- the link bar: connecting, and a lost link

void MainWindow::SetUpLinkBar() {
    linkBar_ = new LinkBar(ui_->MainArea);
    if (auto* column = qobject_cast<QVBoxLayout*>(ui_->MainArea->layout())) {
        column->insertWidget(column->count() - 1, linkBar_);  // just above the status line
    }
    connect(linkBar_, &LinkBar::cancelRequested, this, [this] {
        if (cancelHandler_) cancelHandler_();
    });
    auto* reconnect = new QAction(tr("Reconnect"), this);
    reconnect->setObjectName(QStringLiteral("ACTReconnect"));
    reconnect->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    reconnect->setShortcutContext(Qt::WindowShortcut);
    addAction(reconnect);
    connect(reconnect, &QAction::triggered, this, [this] { linkBar_->ReconnectButton()->click(); });
}

void MainWindow::ShowConnecting(std::string_view target, double seconds) {
    linkBar_->ShowConnecting(ToQt(target), seconds);
}

void MainWindow::HideConnecting() { linkBar_->HideConnecting(); }

void MainWindow::ShowLinkLost(std::string_view text) {
    linkBar_->ShowLost(ToQt(text));
    MarkStale(!text.empty());
}

// Blank displays: a display shows its special text (a blank) at its minimum. The tolerance
// colours go, the lamps go out.
void MainWindow::ClearValues() {
    for (Ctl c : kMeasuredDisplays) {
        auto* display = qobject_cast<QDoubleSpinBox*>(Control(c));
        if (!display) continue;
        const QSignalBlocker quiet(display);
        display->setSpecialValueText(QStringLiteral(" "));
        display->setValue(display->minimum());
        if (display->autoFillBackground()) {
            display->setAutoFillBackground(false);
            display->setPalette(QPalette());
        }
    }
    for (Ctl c : kInputLamps) pf::SetWidgetInt(Control(c), 0);
    emit valuesCleared();
}

// Everything that shows a sensor value: the displays (text and colour), the input lamps and
// the charts with their latest points.
void MainWindow::GreyValues(bool grey) {
    std::vector<QWidget*> views;
    for (Ctl c : kLiveDisplays) views.push_back(Control(c));
    for (Ctl c : kInputLamps) views.push_back(Control(c));
    views.insert(views.end(), {ui_->RollChart, ui_->VideoGraph, ui_->WindowGraph});
    for (QWidget* w : views) {
        if (!w) continue;
        if (!grey) {
            w->setGraphicsEffect(nullptr);
            continue;
        }
        auto* effect = new QGraphicsColorizeEffect(w);
        effect->setColor(QColor(0x90, 0x90, 0x90));
        effect->setStrength(1.0);
        w->setGraphicsEffect(effect);  // the widget owns it
    }
}

// Grey values, and RUN and VIDEO saying that the sensor has to be reached again first.
void MainWindow::MarkStale(bool stale) {
    if (stale == stale_) return;
    stale_ = stale;
    GreyValues(stale);
    emit valuesStaleChanged(stale);
    const QColor text =
        stale ? QColor(0x90, 0x90, 0x90) : QApplication::palette().color(QPalette::Text);
    for (Ctl c : kLiveDisplays) {
        QWidget* w = Control(c);
        if (!w) continue;
        QPalette p = w->palette();
        p.setColor(QPalette::Text, text);
        w->setPalette(p);
    }
    const Ctl loops[] = {Ctl::Run, Ctl::Video};
    for (std::size_t i = 0; i < std::size(loops); ++i) {
        QWidget* button = Control(loops[i]);
        if (!button) continue;
        if (stale) {
            liveTips_[i] = button->toolTip();
            button->setToolTip(tr("Connection lost: press Reconnect (Ctrl+R) first"));
        } else {
            button->setToolTip(liveTips_[i]);
        }
        button->setProperty("reconnectNeeded", stale);
        // Only the enabled look changes: a dimmed RUN or VIDEO (a loop runs) keeps looking dimmed.
        QPalette p = button->palette();
        const QPalette& app = QApplication::palette();
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
            p.setColor(g, QPalette::ButtonText,
                       stale ? QColor(0xC0, 0x00, 0x00) : app.color(g, QPalette::ButtonText));
        p.setColor(QPalette::Disabled, QPalette::ButtonText,
                   app.color(QPalette::Disabled, QPalette::ButtonText));
        button->setPalette(p);
    }
}

void MainWindow::SetStatusTooltip(std::string_view text) {
    ui_->StatusLine->setToolTip(ToQt(text));
}

void MainWindow::SetErrorColour(bool red) {
    const QColor colour = red ? QColor(0xFF, 0x00, 0x00) : QColor(Qt::black);
    QPalette p = ui_->StatusLine->palette();
    p.setColor(QPalette::Text, colour);
    ui_->StatusLine->setPalette(p);
    logRed_ = red;  // the connection log colours the lines written from now on
}

void MainWindow::ShowMessage(std::string_view title, std::string_view text) {
    if (messageHook_) messageHook_(ToQt(title), ToQt(text));
}

void MainWindow::SelectPage(Page page) { ui_->TABmain->setCurrentIndex(static_cast<int>(page)); }

void MainWindow::SetBusyCursor(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// --- controls

// Labels that name a control (their buddy) are dimmed and hidden with it.
void MainWindow::ForEachBuddy(QWidget* w, const std::function<void(QLabel*)>& f) const {
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->buddy() == w) f(label);
    }
}

void MainWindow::SetDimmed(Ctl c, bool dimmed) {
    QWidget* w = Control(c);
    if (!w || c == Ctl::IpHistoryButton) return;  // the drop-down button is only shown or hidden
    w->setEnabled(!dimmed);
    ForEachBuddy(w, [dimmed](QLabel* l) { l->setEnabled(!dimmed); });
}

void MainWindow::SetVisible(Ctl c, bool visible) {
    QWidget* w = Control(c);
    if (!w) return;
    if (c == Ctl::IpHistoryButton) {
        w->setProperty("dropButtonShown", visible);
        return;
    }
    w->setVisible(visible);
    ForEachBuddy(w, [visible](QLabel* l) { l->setVisible(visible); });
}

void MainWindow::SetInt(Ctl c, int value) {
    pf::SetWidgetInt(Control(c), value);
    RefreshDerived(c);
    if (unsent_) unsent_->Shown(c);
}

int MainWindow::GetInt(Ctl c) { return pf::WidgetInt(Control(c)); }

void MainWindow::SetDouble(Ctl c, double value) {
    pf::SetWidgetDouble(Control(c), value);
    RefreshDerived(c);
    if (unsent_) unsent_->Shown(c);
}

double MainWindow::GetDouble(Ctl c) { return pf::WidgetDouble(Control(c)); }

// A limited edit stays an edit: the value the control is compared with is still the sensor's.
void MainWindow::SetEditedInt(Ctl c, int value) {
    pf::SetWidgetInt(Control(c), value);
    RefreshDerived(c);
    if (unsent_) unsent_->Edited(c);
}

void MainWindow::SetEditedDouble(Ctl c, double value) {
    pf::SetWidgetDouble(Control(c), value);
    RefreshDerived(c);
    if (unsent_) unsent_->Edited(c);
}

void MainWindow::SetText(Ctl c, std::string_view text) {
    if (c == Ctl::SerialDevice) {
        ui_->ConnectionPage->SetDevice(ToQt(text));
        return;
    }
    pf::SetWidgetText(Control(c), ToQt(text));
    RefreshDerived(c);
}

std::string MainWindow::GetText(Ctl c) {
    if (c == Ctl::SerialDevice) return ui_->ConnectionPage->Device().toStdString();
    return pf::WidgetText(Control(c)).toStdString();
}

// Setting a value raises no signals, so the readouts that follow a control are told here.
// Displays are set for every measurement frame: most have no readout to refresh.
void MainWindow::RefreshDerived(Ctl changed) {
    const auto i = static_cast<std::size_t>(changed);
    if (i >= readouts_.size()) return;
    switch (readouts_[i]) {
        case Readout::Connection:
            ui_->ConnectionPage->RefreshDeviceLabel();
            break;
        case Readout::Optics:
            ui_->OpticsPage->RefreshReadouts();
            break;
        case Readout::None:
            break;
    }
}

void MainWindow::SetItems(Ctl c, const Items& items) {
    auto* box = qobject_cast<QComboBox*>(Control(c));
    if (!box) return;
    const QSignalBlocker quiet(box);
    const QVariant current = box->currentData();
    box->clear();
    for (const auto& [label, value] : items) box->addItem(ToQt(label), value);
    const int keep = box->findData(current);
    box->setCurrentIndex(keep >= 0 ? keep : 0);
    // A sensor field's value that the new list has no label for is still the field's value.
    if (keep < 0 && current.isValid() && box->property(pf::kNamesUnlistedValues).toBool())
        pf::SetWidgetInt(box, current.toInt());
}

std::string MainWindow::GetLabel(Ctl c) {
    if (auto* box = qobject_cast<QComboBox*>(Control(c))) return box->currentText().toStdString();
    return GetText(c);
}

void MainWindow::SetLimits(Ctl c, double minimum, double maximum) {
    pf::SetWidgetLimits(Control(c), minimum, maximum);
    RefreshDerived(c);
}

void MainWindow::SetPrecision(Ctl c, int digits) {
    if (auto* real = qobject_cast<QDoubleSpinBox*>(Control(c));
        real && real->decimals() != digits) {
        const QSignalBlocker quiet(real);
        real->setDecimals(digits);
    }
}

void MainWindow::SetBackground(Ctl c, std::uint32_t rgb) {
    QWidget* w = Control(c);
    if (!w ||
        (w->autoFillBackground() && w->palette().color(QPalette::Base) == QColor::fromRgb(rgb)))
        return;  // unchanged: a palette change is passed down to every child
    // A control that changes colour is drawn with one palette per colour (see the style).
    if (w->style() != stablePaletteStyle_) {
        if (stablePaletteStyle_ == nullptr) {
            stablePaletteStyle_ = new StablePaletteStyle;
            stablePaletteStyle_->setParent(this);
        }
        w->setStyle(stablePaletteStyle_);
    }
    QPalette p = w->palette();
    p.setColor(QPalette::Base, QColor::fromRgb(rgb));
    p.setColor(QPalette::Window, QColor::fromRgb(rgb));
    // The text on a coloured display is black or white, whichever stands out more, whatever
    // the desktop's theme (dark green takes white, red black: both 5:1 or better).
    const QColor text = ContrastRatio(QColor(Qt::black), QColor::fromRgb(rgb)) >=
                                ContrastRatio(QColor(Qt::white), QColor::fromRgb(rgb))
                            ? QColor(Qt::black)
                            : QColor(Qt::white);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::WindowText, text);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void MainWindow::SetCaption(Ctl c, std::string_view text) {
    QWidget* w = Control(c);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text() != ToQt(text)) button->setText(ToQt(text));
        return;
    }
    ForEachBuddy(w, [&](QLabel* l) { l->setText(ToQt(text)); });
}

// Just right of the control, level with it, in the coordinates of the central widget.
QPoint MainWindow::BesideControl(QWidget* w) const {
    QWidget* area = ui_->MainArea;
    if (!w) return {10, 110};
    const QPoint topRight = w->mapTo(area, QPoint(w->width(), 0));
    return {topRight.x() + 5, topRight.y()};
}

void MainWindow::ShowHelp(Ctl c, std::string_view text) {
    QWidget* w = Control(c);
    if (collectingHelp_) {
        if (w) w->setToolTip(ToQt(text));
        return;
    }
    // Controls of the tab pages get their help just right of the pages, level with them.
    QPoint at = BesideControl(w);
    if (w && ui_->TABmain->isAncestorOf(w)) {
        const QPoint tabs = ui_->TABmain->mapTo(ui_->MainArea, QPoint(ui_->TABmain->width(), 0));
        at = {tabs.x() + 5, w->mapTo(ui_->MainArea, QPoint(0, 0)).y()};
    }
    help_->ShowAt(at, ToQt(text));
}

void MainWindow::ToggleHelpBox(Ctl c, std::string_view text) {
    if (collectingHelp_) {
        if (QWidget* w = Control(c)) w->setToolTip(ToQt(text));
        return;
    }
    helpBox_->setText(ToQt(text));
    helpBox_->adjustSize();
    MoveInsideParent(helpBox_, BesideControl(Control(c)));  // inside the window
    helpBox_->setVisible(helpBox_->isHidden());
    helpBox_->raise();
}

void MainWindow::HideHelpBoxes() {
    helpBox_->setText(QStringLiteral("HELPTEXT1"));
    helpBox_->move(10, 110);
    helpBox_->hide();
}

std::string MainWindow::SelectFile(bool save, const std::string& directory,
                                   const std::string& defaultName, const std::string& filter,
                                   const std::string& title) {
    const QString start = QDir(ToQt(directory)).filePath(ToQt(defaultName));
    // The system asks its own overwrite question where it wants one.
    const QString chosen =
        save ? QFileDialog::getSaveFileName(this, ToQt(title), start, ToQt(filter), nullptr,
                                            QFileDialog::DontConfirmOverwrite)
             : QFileDialog::getOpenFileName(this, ToQt(title), start, ToQt(filter));
    return save ? core::WithFilterExtension(chosen.toStdString(), filter) : chosen.toStdString();
}

bool MainWindow::Confirm(std::string_view title, std::string_view text) {
    return QMessageBox::question(this, ToQt(title), ToQt(text)) == QMessageBox::Yes;
}

void MainWindow::SaveSettings() {
    if (settingsWriter_) settingsWriter_();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A left or right click on the help box hides it.
    if (watched == helpBox_ && event->type() == QEvent::MouseButtonPress) {
        helpBox_->hide();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- branding area: texts and logo stand at pixel positions of the panel, whose top the
// area spans; it grows to hold the lowest of them.

namespace {

QString CssColour(std::uint32_t rgb) { return QColor::fromRgb(rgb).name(); }

void GrowToHold(QWidget* area, const QWidget* child) {
    const int bottom = child->y() + child->height() + 2;
    if (area->height() < bottom) area->setFixedHeight(bottom);
}

}  // namespace

void MainWindow::SetBrandingColour(std::uint32_t rgb) {
    ui_->Branding->setStyleSheet(
        QStringLiteral("QFrame#Branding { background-color: %1; }").arg(CssColour(rgb)));
}

void MainWindow::ShowLogo(std::string_view fileName, int left, int top) {
    if (fileName.empty()) {
        logo_->hide();
        return;
    }
    QPixmap picture;
    // An installed program keeps its logos in its data folder beside the binaries' folder.
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kvor-mx-scope");
    for (const QString& dir : {programDir_, QCoreApplication::applicationDirPath(), installed}) {
        if (!dir.isEmpty() && picture.load(QDir(dir).filePath(ToQt(fileName)))) break;
    }
    logo_->setPixmap(picture);  // a file that cannot be read leaves the picture empty
    logo_->resize(picture.isNull() ? QSize(0, 0) : picture.size());
    logo_->move(left, top);
    logo_->show();
    GrowToHold(ui_->Branding, logo_);
}

// The run-time engine's dialog font is the system's dialog font here; the size is the
// height of the line in pixels, so that lines of different sizes end on one baseline as
// the variants place them.
void MainWindow::AddBrandingText(const BrandingText& t) {
    auto* label = new QLabel(ToQt(t.text), ui_->Branding);
    label->setObjectName(QStringLiteral("BrandingText%1").arg(++brandingTexts_));
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, t.size));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background-color: %2;")
                             .arg(CssColour(t.colour), CssColour(t.background)));
    label->setToolTip(ToQt(t.tooltip));
    label->setAccessibleName(label->text());
    label->adjustSize();
    label->move(t.left, t.top);
    label->show();
    GrowToHold(ui_->Branding, label);
}

std::vector<std::string> MainWindow::IpHistory() {
    std::vector<std::string> entries;
    auto* box = qobject_cast<QComboBox*>(Control(Ctl::IpAddress));
    for (int i = 0; box && i < box->count(); ++i) entries.push_back(box->itemText(i).toStdString());
    return entries;
}

void MainWindow::SetIpHistory(const std::vector<std::string>& entries) {
    auto* box = qobject_cast<QComboBox*>(Control(Ctl::IpAddress));
    if (!box) return;
    const QSignalBlocker quiet(box);
    const QString current = box->currentText();
    box->clear();
    for (const std::string& e : entries) box->addItem(QString::fromStdString(e));
    box->setEditText(current);
}

void MainWindow::ShowAbout() {
    QMessageBox::about(
        this, QStringLiteral("About K-VOR-MX-Scope"),
        QStringLiteral("<h3>K-VOR-MX-Scope %1</h3>"
                       "<p>Configures and monitors K-VOR-MX laser line sensors over RS-232 or "
                       "TCP/IP.</p>"
                       "<p>Help: right-click a control, or press F1 on it; its help is also its "
                       "tooltip.</p>"
                       "<p>Licence: GNU General Public License, version 3 or later. This program "
                       "comes with ABSOLUTELY NO WARRANTY.</p>")
            .arg(QCoreApplication::applicationVersion()));
}

// --- the window's own events

void MainWindow::ResetGeometry() {
    if (isMaximized() || isFullScreen()) showNormal();
    const QSize design(kDefaultWidth, kDefaultHeight);
    resize(screen() ? design.boundedTo(screen()->availableSize()) : design);
    if (QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The user closing the window (not a termination signal) is asked about unsent edits.
    if (event->spontaneous() && !unsent_->MayDrop(QStringLiteral("Close the window"))) {
        event->ignore();
        return;
    }
    if (closeHandler_) closeHandler_();
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    SetRollTraceStyles();
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        ResetGeometry();
        event->accept();
        return;
    }
    QMainWindow::mouseDoubleClickEvent(event);
}

}  // namespace kvor::app

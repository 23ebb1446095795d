#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>

#include "app/HelpPopup.h"
#include "app/platform/QtWidgetValues.h"
#include "link/ConnectionPage.h"
#include "params/OpticsPage.h"
#include "ui_MainWindow.h"

namespace kvor::app {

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
};

QString ToQt(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()) {
    ui_->setupUi(this);
    help_ = new HelpPopup(centralWidget());
    ResolveControls();
    SetUpChartFrames();
    messageHook_ = [this](const QString& title, const QString& text) {
        QMessageBox::warning(this, title, text);
    };
}

MainWindow::~MainWindow() {
    if (busy_) QApplication::restoreOverrideCursor();
}

// The charts' look while no sensor has filled them: pixel axes of an unidentified sensor
// (4096 pixels, video full scale 255), the evaluation window from 0 to 1 high.
void MainWindow::SetUpChartFrames() {
    constexpr double kPixels = 4096.0;
    ui_->RollChart->xAxis->setRange(0.0, 100.0);
    ui_->RollChart->yAxis->setRange(0.0, kPixels);
    ui_->VideoGraph->xAxis->setRange(1.0, kPixels);
    ui_->VideoGraph->yAxis->setRange(0.0, 255.0);
    ui_->WindowGraph->xAxis->setRange(1.0, kPixels);
    ui_->WindowGraph->yAxis->setRange(0.0, 1.0);
    ui_->WindowGraph->yAxis->setVisible(false);
    ui_->WindowGraph->axisRect()->setAutoMargins(QCP::msLeft | QCP::msBottom);
}

void MainWindow::ResolveControls() {
    for (const Role& role : kRoles) {
        controls_[static_cast<std::size_t>(role.ctl)] =
            findChild<QWidget*>(QString::fromLatin1(role.objectName));
    }
}

QWidget* MainWindow::Control(Ctl c) const {
    const auto i = static_cast<std::size_t>(c);
    return i < controls_.size() ? controls_[i] : nullptr;
}

QTabWidget* MainWindow::Tabs() const { return ui_->TABmain; }
QLineEdit* MainWindow::StatusLine() const { return ui_->StatusLine; }
QPlainTextEdit* MainWindow::ConnectionLog() const { return Find<QPlainTextEdit>("ConnectionLog"); }
link::ConnectionPage* MainWindow::Connection() const { return ui_->ConnectionPage; }

// --- reports

void MainWindow::ShowStatus(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    ui_->StatusLine->setText(ToQt(text));
    ui_->StatusLine->setCursorPosition(0);
}

void MainWindow::AppendLog(std::string_view text) {
    QPlainTextEdit* log = ConnectionLog();
    log->moveCursor(QTextCursor::End);
    log->insertPlainText(ToQt(text));
    log->moveCursor(QTextCursor::End);
    log->ensureCursorVisible();
}

void MainWindow::SetStatusTooltip(std::string_view text) {
    ui_->StatusLine->setToolTip(ToQt(text));
}

void MainWindow::SetErrorColour(bool red) {
    const QColor colour = red ? QColor(0xFF, 0x00, 0x00) : QColor(Qt::black);
    for (QWidget* w :
         {static_cast<QWidget*>(ui_->StatusLine), static_cast<QWidget*>(ConnectionLog())}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Text, colour);
        w->setPalette(p);
    }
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
    RefreshDerived(Control(c));
}

int MainWindow::GetInt(Ctl c) { return pf::WidgetInt(Control(c)); }

void MainWindow::SetDouble(Ctl c, double value) {
    pf::SetWidgetDouble(Control(c), value);
    RefreshDerived(Control(c));
}

double MainWindow::GetDouble(Ctl c) { return pf::WidgetDouble(Control(c)); }

void MainWindow::SetText(Ctl c, std::string_view text) {
    pf::SetWidgetText(Control(c), ToQt(text));
    RefreshDerived(Control(c));
}

std::string MainWindow::GetText(Ctl c) { return pf::WidgetText(Control(c)).toStdString(); }

// Setting a value raises no signals, so the readouts that follow a control are told here.
void MainWindow::RefreshDerived(QWidget* changed) {
    if (!changed) return;
    if (ui_->ConnectionPage->isAncestorOf(changed)) ui_->ConnectionPage->RefreshDeviceLabel();
    if (ui_->OpticsPage->isAncestorOf(changed)) ui_->OpticsPage->RefreshReadouts();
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

// --- the window's own events

void MainWindow::ResetGeometry() {
    if (isMaximized() || isFullScreen()) showNormal();
    resize(kDefaultWidth, kDefaultHeight);
    if (QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closeHandler_) closeHandler_();
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (resizeHandler_) resizeHandler_();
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

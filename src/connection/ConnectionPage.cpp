/*
 * Builds the connection page and keeps its serial-device list and device label current. The
 * constructor creates the controls first, because the signal connections and the port refresh that
 * follow use the pointers BuildSettings fills. A refresh reads the ports through lister_, rebuilds
 * devices_ and hands the earlier choice to SetDevice, which ends in RefreshDeviceLabel; a timer
 * repeats this while the page is visible. The label combines two inputs: the chosen device and the
 * COM number translated by resolver_. Button clicks are not connected here.
 */
#include "connection/ConnectionPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/ConnectionState.h"
#include "platform/QtForm.h"

namespace kvor::connection {

using namespace core;

namespace pf = platform;

HistoryCombo::HistoryCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);  // the connection page keeps the history itself
}

void HistoryCombo::SetDropButtonShown(bool shown) {
    dropButtonShown_ = shown;
    update();
}

// A combo box can also be asked to open its list from the keyboard, so leaving out the arrow in
// paintEvent is not enough to keep the list shut.
void HistoryCombo::showPopup() {
    if (dropButtonShown_) QComboBox::showPopup();
}

// Paints as a normal combo box, but clears the arrow's bit from the option's sub-controls when the
// button is hidden; frame and field keep their usual look.
void HistoryCombo::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (!dropButtonShown_) option.subControls &= ~QStyle::SC_ComboBoxArrow;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

ConnectionPage::ConnectionPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildSettings());
    layout->addWidget(BuildButtons());

    auto* log = new QPlainTextEdit(this);
    log->setObjectName(QStringLiteral("ConnectionLog"));
    log->setReadOnly(true);
    log->setAccessibleName(tr("Connection log"));
    log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The log can be copied and saved (the window does both: it owns the status line).
    auto* head = new QHBoxLayout;
    head->addWidget(pf::MakeLabel(this, tr("Connection log:"), log), 1);
    head->addWidget(pf::MakeButton(this, "BTNCopyLog", tr("COPY LOG")));
    head->addWidget(pf::MakeButton(this, "BTNSaveLog", tr("SAVE LOG...")));
    layout->addLayout(head);
    layout->addWidget(log, 1);

    // The label depends on both fields, so a change of either one recomputes it.
    connect(comPort_, &QSpinBox::valueChanged, this, &ConnectionPage::RefreshDeviceLabel);
    connect(devices_, &QComboBox::currentIndexChanged, this, &ConnectionPage::RefreshDeviceLabel);

    lister_ = [] {
        QList<SerialPortEntry> ports;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            ports.append({info.systemLocation(), info.description(), info.manufacturer(),
                          info.serialNumber()});
        return ports;
    };
    // Only created here; showEvent starts it, so a page that is never shown does not poll.
    portPoll_ = new QTimer(this);
    portPoll_->setInterval(kPortPollMs);
    connect(portPoll_, &QTimer::timeout, this, &ConnectionPage::RefreshPorts);
    RefreshPorts();
}

QString SerialPortLabel(const SerialPortEntry& port) {
    QString label = port.path;
    QString about = port.description;
    // The maker is left out when the description already contains it (case-sensitive): "FTDI
    // cable" by "FTDI" stays "FTDI cable". With an empty description the maker stands alone,
    // without the comma.
    if (!port.maker.isEmpty() && !about.contains(port.maker))
        about += (about.isEmpty() ? QString() : QStringLiteral(", ")) + port.maker;
    if (!about.isEmpty()) label += QStringLiteral(" — ") + about;
    if (!port.serialNumber.isEmpty()) label += QStringLiteral(" (%1)").arg(port.serialNumber);
    return label;
}

// The path is the item's data, not its visible text. The first entry carries an empty string, and
// a list without a current item gives an empty string too.
QString ConnectionPage::Device() const { return devices_->currentData().toString(); }

void ConnectionPage::SetDevice(const QString& path) {
    // The index change below would otherwise trigger RefreshDeviceLabel as well; with the signals
    // blocked, the explicit call at the end updates the label once, even when the index stays the
    // same.
    const QSignalBlocker quiet(devices_);
    int at = devices_->findData(path);
    if (at < 0) {  // not plugged in now: kept, so the choice is not lost
        devices_->addItem(tr("%1 (not present)").arg(path), path);
        at = devices_->count() - 1;
    }
    devices_->setCurrentIndex(at);
    RefreshDeviceLabel();
}

void ConnectionPage::SetPortLister(std::function<QList<SerialPortEntry>()> lister) {
    lister_ = std::move(lister);
    RefreshPorts();
}

// Carries the choice over by path, because positions move: if the device at index 2 is chosen and
// the one at index 1 is unplugged, SetDevice finds it again at index 1. An entry marked as not
// present disappears with the clear and returns only if its path is still chosen and still
// missing. An empty lister_ counts as no ports.
void ConnectionPage::RefreshPorts() {
    const QString chosen = Device();
    const QList<SerialPortEntry> ports = lister_ ? lister_() : QList<SerialPortEntry>{};
    {
        // Clearing and refilling changes the current index. The inner scope keeps those passing
        // states from reaching the label and ends before SetDevice sets its own blocker.
        const QSignalBlocker quiet(devices_);
        devices_->clear();
        devices_->addItem(tr("by COM port number"), QString());
        for (const SerialPortEntry& port : ports)
            devices_->addItem(SerialPortLabel(port), port.path);
    }
    SetDevice(chosen);
}

// Reads the ports at once, since the timer first fires a full interval after its start and the
// list may be old after a time hidden.
void ConnectionPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RefreshPorts();
    portPoll_->start();
}

void ConnectionPage::hideEvent(QHideEvent* event) {
    portPoll_->stop();
    QWidget::hideEvent(event);
}

// The frame of the settings; rows of the communication type that is not in use collapse.
QWidget* ConnectionPage::BuildSettings() {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("ConnectionFrame"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(frame);
    grid->setColumnStretch(1, 1);

    QComboBox* type = pf::MakeRing(frame, "DROPComType", {{"RS-232", 0}, {"TCP/IP", 1}});
    comPort_ = pf::MakeNumeric(frame, "NUMrs232comport", 1, 256);
    device_ = new QLabel(frame);
    device_->setObjectName(QStringLiteral("TEXTcomdevice"));
    device_->setAccessibleName(tr("COM port device"));
    device_->setBuddy(comPort_);  // shown and hidden with the field
    // A long path is cut at the page edge; its tooltip shows it whole.
    device_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    devices_ = pf::MakeRing(frame, "DROPserialDevice", {});
    devices_->setToolTip(
        tr("The serial ports of this computer; the COM port number is used "
           "when none is chosen"));
    // The width follows the 16 characters set below instead of the longest label, so a long port
    // description does not widen the page.
    devices_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    devices_->setMinimumContentsLength(16);
    QComboBox* baud = pf::MakeRing(frame, "DROPBaudRate", {});
    // Each item's data is its index in kBaudRates, not the rate itself; the order of that table
    // therefore decides what a stored index means.
    for (int index = 0; index < static_cast<int>(std::size(core::kBaudRates)); ++index)
        baud->addItem(QString::number(core::kBaudRates[index]), index);
    baud->setCurrentIndex(4);
    auto* ip = new HistoryCombo(frame);
    ip->setObjectName(QStringLiteral("STRINGipAddress"));
    QToolButton* add =
        pf::MakeToolButton(frame, "EDITIpAdress", tr("+"), tr("Add the address to the history"));
    QLineEdit* port = new QLineEdit(QStringLiteral("10001"), frame);
    port->setObjectName(QStringLiteral("STRINGportNumber"));

    // One line of the grid. An empty label marks a note, which sits under the field above and
    // ignores extra; a null extra lets the control take both right-hand columns.
    struct Row {
        QString label;
        QWidget* control;
        QWidget* extra;
    };
    const Row rows[] = {
        {tr("Communication:"), type, nullptr}, {tr("COM port:"), comPort_, nullptr},
        {QString(), device_, nullptr},         {tr("Serial device:"), devices_, nullptr},
        {tr("Baud rate:"), baud, nullptr},     {tr("IP address:"), ip, add},
        {tr("Port number:"), port, nullptr}};
    int r = 0;
    // r is the grid row and advances once per entry. The IP address, sixth in the table, lands in
    // row 5 with the field in column 1 and the add button in column 2; the port number in row 6
    // spans columns 1 and 2.
    for (const Row& row : rows) {
        if (row.label.isEmpty()) {
            grid->addWidget(row.control, r++, 1, 1, 2);  // a note under the field above
            continue;
        }
        grid->addWidget(pf::MakeLabel(frame, row.label, row.control), r, 0);
        grid->addWidget(row.control, r, 1, 1, row.extra ? 1 : 2);
        if (row.extra) grid->addWidget(row.extra, r, 2);
        ++r;
    }
    return frame;
}

QWidget* ConnectionPage::BuildButtons() {
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(pf::MakeButton(box, "CBTNTryToConnect", tr("CONNECT")), 0, 0);
    grid->addWidget(pf::MakeButton(box, "CBTNDisconnect", tr("DISCONNECT")), 0, 1);
    grid->addWidget(pf::MakeButton(box, "CBTNAcceptComSetting", tr("ACCEPT")), 0, 2);
    grid->addWidget(pf::MakeButton(box, "CBTNChangeBaudRate", tr("CHANGE BAUDRATE")), 1, 0);
    grid->addWidget(pf::MakeButton(box, "CBTNGenerateHWInfoFile", tr("HARDWARE INFO FILE")), 1, 1,
                    1, 2);
    return box;
}

// Refreshes at once, because the label was computed without this resolver before. An empty
// function is accepted and leaves the label blank while no device is chosen.
void ConnectionPage::SetDeviceResolver(std::function<QString(int)> resolver) {
    resolver_ = std::move(resolver);
    RefreshDeviceLabel();
}

// A device chosen by name wins over the number: with "/dev/ttyUSB0" chosen the label reads "uses
// /dev/ttyUSB0" whatever the COM field holds. Otherwise the resolver is asked for the field's
// value.
void ConnectionPage::RefreshDeviceLabel() {
    const QString chosen = Device();
    const QString device = !chosen.isEmpty()
                               ? tr("uses %1").arg(chosen)
                               : (resolver_ ? resolver_(comPort_->value()) : QString());
    device_->setText(device);
    device_->setToolTip(device);
}

}  // namespace kvor::connection

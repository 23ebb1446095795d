#pragma once
#include <QComboBox>
#include <QWidget>
#include <functional>

class QLabel;
class QSpinBox;
class QTimer;

namespace kvor::connection {

// The IP-address field: an editable drop-down whose list is the address history. Its
// drop-down button can be hidden (for RS-232) while the field itself stays.
class HistoryCombo : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(bool dropButtonShown READ DropButtonShown WRITE SetDropButtonShown)
  public:
    explicit HistoryCombo(QWidget* parent = nullptr);

    bool DropButtonShown() const { return dropButtonShown_; }
    void SetDropButtonShown(bool shown);
    void showPopup() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool dropButtonShown_ = true;
};

// A serial port the system has, as the connection page offers it.
struct SerialPortEntry {
    QString path;  // the device ("/dev/ttyUSB0", "COM3")
    QString description;
    QString maker;
    QString serialNumber;
};

// "/dev/ttyUSB0 — FT232R USB UART, FTDI (A10K3ZQ9)": what the user recognises a port by.
QString SerialPortLabel(const SerialPortEntry& port);

// Tab page 4: how the sensor is reached (RS-232 or TCP/IP and their settings), CONNECT,
// DISCONNECT, ACCEPT, the baud-rate change, the hardware info file and the connection log.
class ConnectionPage : public QWidget {
    Q_OBJECT
  public:
    explicit ConnectionPage(QWidget* parent = nullptr);

    // Tells the page which device a COM port number means, for the label beside the field.
    void SetDeviceResolver(std::function<QString(int)> resolver);
    // Brings the device label in line with the COM-port field after it was set from outside.
    void RefreshDeviceLabel();

    // The serial device chosen by name; empty: the device the COM port number means.
    QString Device() const;
    void SetDevice(const QString& path);
    // Where the ports come from (the system's by default); tests give their own.
    void SetPortLister(std::function<QList<SerialPortEntry>()> lister);
    // Reads the system's ports again (done every two seconds while the page is shown, so an
    // adapter plugged in or out appears or goes); the choice is kept.
    void RefreshPorts();
    // How often the list is read while the page is shown, milliseconds.
    static constexpr int kPortPollMs = 2000;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* BuildSettings();
    QWidget* BuildButtons();

    QSpinBox* comPort_ = nullptr;
    QLabel* device_ = nullptr;
    QComboBox* devices_ = nullptr;
    QTimer* portPoll_ = nullptr;
    std::function<QList<SerialPortEntry>()> lister_;
    std::function<QString(int)> resolver_;
};

}  // namespace kvor::connection

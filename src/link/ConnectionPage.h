#pragma once
#include <QComboBox>
#include <QWidget>
#include <functional>

class QLabel;
class QSpinBox;

namespace kvor::link {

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

  private:
    QWidget* BuildSettings();
    QWidget* BuildButtons();

    QSpinBox* comPort_ = nullptr;
    QLabel* device_ = nullptr;
    std::function<QString(int)> resolver_;
};

}  // namespace kvor::link

#pragma once
#include <QElapsedTimer>
#include <QFrame>

class QLabel;
class QPushButton;
class QTimer;

namespace kvor::app {

// A row of the main panel, above the status line, that says what the link is doing when
// it is not simply working: a connect that waits ("Connecting to 192.168.0.10:10001 … 3 s"
// with Cancel), or a lost sensor ("connection lost at hh:mm:ss" with Reconnect and, when
// automatic reconnection is on, a countdown to the next attempt that can be stopped).
// Hidden otherwise.
class LinkBar : public QFrame {
    Q_OBJECT
  public:
    // Seconds between two automatic attempts.
    static constexpr int kRetrySeconds = 2;

    explicit LinkBar(QWidget* parent = nullptr);

    void ShowConnecting(const QString& target, double seconds);
    void HideConnecting();
    // An empty text: the link is back (or was left on purpose).
    void ShowLost(const QString& text);
    void SetAutoReconnect(bool on) { autoReconnect_ = on; }
    bool AutoReconnect() const { return autoReconnect_; }

    QLabel* Text() const { return text_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* ReconnectButton() const { return reconnect_; }
    QPushButton* StopRetryButton() const { return stopRetry_; }
    bool Retrying() const;

  signals:
    void cancelRequested();

  private:
    void Refresh();
    void Tick();
    void StartRetry();

    QLabel* text_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* reconnect_ = nullptr;
    QPushButton* stopRetry_ = nullptr;
    QTimer* ticker_ = nullptr;
    QString target_;
    double seconds_ = 0.0;
    QElapsedTimer since_;
    bool connecting_ = false;
    QString lost_;
    bool autoReconnect_ = false;
    bool retrying_ = false;
    QElapsedTimer retrySince_;
};

}  // namespace kvor::app

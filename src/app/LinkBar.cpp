/*
 * Shows a pending connect or a lost link and drives the automatic reconnection. The state is held
 * in connecting_, lost_ and retrying_; the methods change these and then call Refresh, which
 * derives the texts, the visible buttons, the ticker and the bar's own visibility from them. While
 * a connect or a countdown is active, the ticker calls Tick, which either updates the seconds or
 * clicks the Reconnect button, so automatic and manual attempts take the same path.
 */
#include "app/LinkBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cmath>

namespace kvor::app {

LinkBar::LinkBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("LinkBar"));
    setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("TEXTlinkState"));
    text_->setAccessibleName(tr("Link state"));
    // With its width hint ignored, a long message is cut off instead of widening the window.
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("BTNCancelConnect"));
    reconnect_ = new QPushButton(tr("Reconnect"), this);
    reconnect_->setObjectName(QStringLiteral("BTNReconnect"));
    reconnect_->setToolTip(tr("Connect again with the settings in use (Ctrl+R)"));
    stopRetry_ = new QPushButton(tr("Stop retrying"), this);
    stopRetry_->setObjectName(QStringLiteral("BTNStopRetry"));
    row->addWidget(text_, 1);
    for (QPushButton* b : {cancel_, reconnect_, stopRetry_}) {
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
        b->setFocusPolicy(Qt::TabFocus);  // a click never takes the focus from a field
        row->addWidget(b);
    }
    ticker_ = new QTimer(this);
    ticker_->setInterval(100);
    connect(ticker_, &QTimer::timeout, this, &LinkBar::Tick);
    connect(cancel_, &QPushButton::clicked, this, &LinkBar::cancelRequested);
    connect(stopRetry_, &QPushButton::clicked, this, [this] {
        // lost_ stays set, so the message and Reconnect remain when the countdown goes.
        retrying_ = false;
        Refresh();
    });
    Refresh();
}

void LinkBar::ShowConnecting(const QString& target, double seconds) {
    connecting_ = true;
    target_ = target;
    seconds_ = seconds;
    since_.start();
    Refresh();
}

void LinkBar::HideConnecting() {
    if (!connecting_) return;
    connecting_ = false;
    // The wait counts anew from the end of the attempt. After Stop retrying, a manual attempt that
    // fails starts no countdown.
    if (!lost_.isEmpty() && autoReconnect_ && retrying_) StartRetry();  // the attempt failed
    Refresh();
}

void LinkBar::ShowLost(const QString& text) {
    // Only the change from no text to some text starts a retry; a new text for the same loss
    // neither restarts the countdown nor undoes Stop retrying.
    const bool newLoss = lost_.isEmpty() && !text.isEmpty();
    lost_ = text;
    if (text.isEmpty()) {
        retrying_ = false;
    } else if (newLoss && autoReconnect_) {
        retrying_ = true;
        StartRetry();
    }
    Refresh();
}

bool LinkBar::Retrying() const { return retrying_ && !lost_.isEmpty(); }

void LinkBar::StartRetry() { retrySince_.start(); }

void LinkBar::Tick() {
    if (!connecting_ && Retrying() &&
        retrySince_.elapsed() >= static_cast<qint64>(kRetrySeconds) * 1000) {
        // Restarted before the click, so a tick arriving during the attempt does not find the wait
        // already over and click again.
        retrySince_.start();
        reconnect_->click();  // runs the whole attempt (and a resumed loop) before it returns
        return;
    }
    Refresh();
}

void LinkBar::Refresh() {
    const bool lost = !lost_.isEmpty();
    if (connecting_) {
        // Held at 0 when the attempt overruns, and rounded up for display: of 3 s, 1.2 s elapsed
        // shows 2.
        const double left = std::max(0.0, seconds_ - since_.elapsed() / 1000.0);
        text_->setText(tr("Connecting to %1 … %2 s").arg(target_).arg(std::ceil(left)));
    } else if (lost && Retrying()) {
        const double left = std::max(0.0, kRetrySeconds - retrySince_.elapsed() / 1000.0);
        text_->setText(tr("%1 — reconnecting in %2 s").arg(lost_).arg(std::ceil(left)));
    } else {
        text_->setText(lost_);
    }
    text_->setStyleSheet(lost && !connecting_ ? QStringLiteral("color: #C00000; font-weight: bold;")
                                              : QString());
    cancel_->setVisible(connecting_);
    reconnect_->setVisible(lost && !connecting_);
    stopRetry_->setVisible(lost && !connecting_ && Retrying());
    const bool active = connecting_ || Retrying();
    if (active && !ticker_->isActive()) ticker_->start();
    if (!active) ticker_->stop();
    setVisible(connecting_ || lost);
}

}  // namespace kvor::app

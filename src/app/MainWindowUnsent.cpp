// Parameter edits not yet sent: marked on their controls, counted beside the status line,
// and a question before closing, DISCONNECT or GET drops them.
#include <QAbstractButton>
#include <QLabel>

#include "app/MainWindow.h"
#include "app/UnsentEdits.h"
#include "params/ParameterControls.h"
#include "ui_MainWindow.h"

namespace kvor::app {

// Gathers the parameter controls by role and hands them to one UnsentEdits object, which reads a
// control's value through the GetDouble callback. Its countChanged signal drives the label in the
// status row, and the GET and DISCONNECT buttons are put under its guard. This has to run before
// ParameterSetSent, which uses the same object.
void MainWindow::SetUpUnsentEdits() {
    std::vector<std::pair<Ctl, QWidget*>> controls;
    for (Ctl c : params::ParameterControlRoles()) {
        if (c != Ctl::BaudRate) controls.emplace_back(c, Control(c));  // changed by its own button
    }
    unsent_ = new UnsentEdits(this, std::move(controls), [this](Ctl c) { return GetDouble(c); });
    unsentCount_ = new QLabel(ui_->MainArea);
    unsentCount_->setObjectName(QStringLiteral("UnsentCount"));
    unsentCount_->setAccessibleName(QStringLiteral("Unsent parameter edits"));
    unsentCount_->setToolTip(
        QStringLiteral("Parameter controls edited but not sent to the sensor (marked in amber).\n"
                       "SEND sends them; GET reads the sensor's set back."));
    unsentCount_->setStyleSheet(
        QStringLiteral("QLabel { background: #FFE080; color: black; padding: 0 4px; }"));
    // Hidden until a count arrives, or an empty amber box would show with the window.
    unsentCount_->hide();
    ui_->StatusLayout->insertWidget(1, unsentCount_);
    connect(unsent_, &UnsentEdits::countChanged, this, [this](int count) {
        unsentCount_->setText(QStringLiteral("%1 unsent").arg(count));
        // A count of 3 shows "3 unsent"; 0 hides the label again.
        unsentCount_->setVisible(count > 0);
    });
    // The cast gives null for a control that is not a button, and the guard is then left out.
    if (auto* get = qobject_cast<QAbstractButton*>(Control(Ctl::Get)))
        unsent_->Guard(get, QStringLiteral("Read the parameter set (GET)"));
    if (auto* disconnect = qobject_cast<QAbstractButton*>(Control(Ctl::Disconnect)))
        unsent_->Guard(disconnect, QStringLiteral("Disconnect"));
}

// Needs unsent_ to exist already, as there is no null check.
void MainWindow::ParameterSetSent() { unsent_->AllSent(); }

}  // namespace kvor::app

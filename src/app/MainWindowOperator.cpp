// The operator view: what it shows is taken from the window's own displays and the roll
// chart's newest sample, so it always agrees with them.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "app/LinkBar.h"
#include "app/MainWindow.h"
#include "app/OperatorView.h"
#include "ui_MainWindow.h"

namespace kvor::app {

namespace {
constexpr qint64 kLiveMs = 2000;  // a value that has not changed for longer is not "live"
}

void MainWindow::SetUpOperatorView() {
    auto since = std::make_shared<QElapsedTimer>();
    auto last = std::make_shared<QString>();
    operatorView_ = new OperatorView(this, [this, since, last] {
        OperatorReading r = OperatorReadingNow();
        if (r.value != *last || !since->isValid()) {
            *last = r.value;
            since->start();
        }
        if (!r.linkLost) {
            const qint64 still = since->elapsed();
            r.linkText = r.value.isEmpty() ? QStringLiteral("No value yet (RUN shows one)")
                         : still < kLiveMs
                             ? QStringLiteral("Live")
                             : QStringLiteral("No new value for %1 s").arg(still / 1000);
        }
        return r;
    });
    connect(operatorView_, &OperatorView::closeRequested, this, [this] { SetOperatorView(false); });
    operatorAction_ = new QAction(QStringLiteral("Operator view"), this);
    operatorAction_->setObjectName(QStringLiteral("ActionOperatorView"));
    operatorAction_->setCheckable(true);
    operatorAction_->setShortcut(QKeySequence(Qt::Key_F8));
    operatorAction_->setShortcutContext(Qt::WindowShortcut);
    addAction(operatorAction_);
    // In the chart menu, before help and about.
    QMenu* menu = chartMenu_->menu();
    QAction* before = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            before = a;
            break;
        }
    }
    menu->insertAction(before, operatorAction_);
    connect(operatorAction_, &QAction::toggled, this, [this](bool on) { SetOperatorView(on); });
}

void MainWindow::SetOperatorView(bool shown) {
    if (operatorAction_->isChecked() != shown) {
        operatorAction_->setChecked(shown);  // comes back here
        return;
    }
    operatorView_->setVisible(shown);
}

bool MainWindow::OperatorViewShown() const { return operatorView_->isVisible(); }

OperatorReading MainWindow::OperatorReadingNow() const {
    OperatorReading r;
    auto* mmSwitch = qobject_cast<QAbstractButton*>(Control(Ctl::MillimetreSwitch));
    const bool mm = mmSwitch && mmSwitch->isChecked();
    r.unit = mm ? QStringLiteral("mm") : QStringLiteral("pixel");
    auto* pixels = qobject_cast<QAbstractSpinBox*>(Control(Ctl::PixelValueDisplay));
    auto* display =
        qobject_cast<QAbstractSpinBox*>(Control(mm ? Ctl::MmValueDisplay : Ctl::PixelValueDisplay));
    // While VIDEO runs (or stood last) the roll chart stands still: the value and its colour
    // come from the displays, which every frame fills, and the band of a RUN before is not
    // this value's.
    const bool rollShown = !ui_->RollChart->isHidden();
    if (display && (!rollShown || !roll_.values.empty())) r.value = display->text().trimmed();
    if (pixels && pixels->autoFillBackground()) r.colour = pixels->palette().color(QPalette::Base);
    // The band of the newest roll sample, in the unit the roll chart was given.
    const std::size_t n = roll_.values.size();
    const bool sameUnit = QString::fromStdString(roll_.name).contains(mm ? "[mm]" : "[pixel]");
    if (n >= 6 && sameUnit && rollShown) {
        const double upper = roll_.values[n - 6], lower = roll_.values[n - 5];
        r.limits = QStringLiteral("%1 ... %2 %3")
                       .arg(lower, 0, 'f', roll_.precision)
                       .arg(upper, 0, 'f', roll_.precision)
                       .arg(r.unit);
    }
    r.linkLost = stale_;
    if (stale_) r.linkText = linkBar_->Text()->text();
    return r;
}

}  // namespace kvor::app

/*
 * Shows a help text in a frame laid over its parent, sized to the text and clamped to the parent's
 * area. ShowAt takes the keyboard focus, which lets Escape and a later loss of focus close it.
 */
#include "app/HelpPopup.h"

#include <QKeyEvent>
#include <algorithm>

#include "ui_HelpPopup.h"

namespace kvor::app {

void MoveInsideParent(QWidget* w, QPoint topLeft) {
    if (const QWidget* p = w->parentWidget()) {
        // In a parent 300 wide, a panel of 120 asked to x = 250 lands at 180. The inner max keeps
        // the upper bound from falling below 0, which std::clamp does not allow.
        topLeft.setX(std::clamp(topLeft.x(), 0, std::max(0, p->width() - w->width())));
        topLeft.setY(std::clamp(topLeft.y(), 0, std::max(0, p->height() - w->height())));
    }
    w->move(topLeft);
}

HelpPopup::HelpPopup(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::HelpPopup>()) {
    ui_->setupUi(this);
    setBackgroundRole(QPalette::ToolTipBase);
    ui_->HelpText->setForegroundRole(QPalette::ToolTipText);
    hide();
}

HelpPopup::~HelpPopup() = default;

void HelpPopup::ShowAt(const QPoint& topLeft, const QString& text) {
    ui_->HelpText->setText(text);
    // Sized before it is moved, because the clamping reads width and height.
    adjustSize();
    MoveInsideParent(this, topLeft);
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

QString HelpPopup::Text() const { return ui_->HelpText->text(); }

void HelpPopup::mousePressEvent(QMouseEvent*) { hide(); }

void HelpPopup::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    hide();
}

void HelpPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace kvor::app

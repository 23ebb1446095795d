#include "app/HelpPopup.h"

#include <QKeyEvent>
#include <algorithm>

#include "ui_HelpPopup.h"

namespace kvor::app {

HelpPopup::HelpPopup(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::HelpPopup>()) {
    ui_->setupUi(this);
    setBackgroundRole(QPalette::ToolTipBase);
    ui_->HelpText->setForegroundRole(QPalette::ToolTipText);
    hide();
}

HelpPopup::~HelpPopup() = default;

void HelpPopup::ShowAt(const QPoint& topLeft, const QString& text) {
    ui_->HelpText->setText(text);
    adjustSize();
    QPoint at = topLeft;
    if (QWidget* p = parentWidget()) {
        at.setX(std::clamp(at.x(), 0, std::max(0, p->width() - width())));
        at.setY(std::clamp(at.y(), 0, std::max(0, p->height() - height())));
    }
    move(at);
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

#pragma once
#include <QFrame>
#include <memory>

namespace Ui {
class HelpPopup;
}

namespace kvor::app {

// Moves `w` to `topLeft` (parent coordinates), or as near to it as keeps `w` inside its
// parent; a parent too small for it gets it at its left or top edge.
void MoveInsideParent(QWidget* w, QPoint topLeft);

// The small help panel inside the main window that shows a control's help text on a right
// click. It hides itself on a click into it, when it loses the focus, and on Escape.
class HelpPopup : public QFrame {
    Q_OBJECT
  public:
    explicit HelpPopup(QWidget* parent);
    ~HelpPopup() override;

    // Shows the text with the popup's top-left corner at `topLeft` (parent coordinates),
    // kept inside the parent.
    void ShowAt(const QPoint& topLeft, const QString& text);
    QString Text() const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::unique_ptr<Ui::HelpPopup> ui_;
};

}  // namespace kvor::app

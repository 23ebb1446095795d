/*
 * Covers a window with one measured value in digits as large as fit. While the view is shown, a
 * timer calls Refresh, which asks the `read_` callback for a new reading and updates the labels
 * and the palette. FitDigits picks the font sizes and runs when the view is shown or resized, or
 * when a text changes in a way that may need another size. Hiding the view stops the timer, so
 * nothing is read in the meantime. A double click does not close the view itself but emits
 * closeRequested for the owner to act on.
 */
#include "app/OperatorView.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace kvor::app {

namespace {
constexpr int kRefreshMs = 100;
const QColor kLostGrey(0x90, 0x90, 0x90);
const QColor kNeutral(0x30, 0x30, 0x30);

QLabel* MakeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}
}  // namespace

// `window` must not be null: it is the parent, its resizes are watched and its rectangle is what
// the view covers. `read` must be callable from the first showing on.
OperatorView::OperatorView(QWidget* window, std::function<OperatorReading()> read)
    : QWidget(window), read_(std::move(read)) {
    setObjectName(QStringLiteral("OperatorView"));
    setAccessibleName(QStringLiteral("Operator view"));
    setAutoFillBackground(true);
    setToolTip(QStringLiteral("Operator view: F8 or a double click returns to the window."));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    link_ = MakeLabel(this, "OperatorLink");
    value_ = MakeLabel(this, "OperatorValue");
    unit_ = MakeLabel(this, "OperatorUnit");
    limits_ = MakeLabel(this, "OperatorLimits");
    column->addWidget(link_);
    // The stretch of 1 gives the value all the height the other lines leave over.
    column->addWidget(value_, 1);
    column->addWidget(unit_);
    column->addWidget(limits_);
    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, &OperatorView::Refresh);
    window->installEventFilter(this);
    // Hidden explicitly, or the view would appear together with its window.
    hide();
}

void OperatorView::Refresh() {
    const OperatorReading r = read_();
    const QString value = r.value.isEmpty() ? QStringLiteral("---") : r.value;
    if (value != value_->text()) value_->setText(value);
    unit_->setText(r.unit);
    const QString limits = r.limits.isEmpty() ? QString() : QStringLiteral("Limits: ") + r.limits;
    const QString link =
        r.linkLost ? QStringLiteral("LINK LOST - the value is old: ") + r.linkText : r.linkText;
    // Compared before the labels are set below; afterwards both sides would be equal.
    const bool reworded = limits != limits_->text() || link != link_->text();
    limits_->setText(limits);
    link_->setText(link);
    // Black or white digits on the tolerance colour, grey on white while the link is lost.
    QColor back = r.linkLost || !r.colour.isValid() ? QColor(Qt::white) : r.colour;
    QColor text = r.linkLost ? kLostGrey : r.colour.isValid() ? QColor(Qt::white) : kNeutral;
    // White digits would be hard to read on a light colour. A light green of (200, 255, 200) has a
    // lightness of about 0.89 and gets black digits; a pure green has 0.5 and keeps white ones.
    if (!r.linkLost && r.colour.isValid() && r.colour.lightnessF() > 0.6) text = Qt::black;
    QPalette p = palette();
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::WindowText, text);
    // Setting a palette makes Qt restyle and repaint, so it is skipped while the colours stay the
    // same.
    if (p != palette()) setPalette(p);
    // The length is compared, not the text: going from 12.345 to 12.346 keeps the font, so the
    // digits do not change size with each reading. `shownValue_` starts empty and `value` never
    // is, so the first Refresh always fits.
    if (value.size() != shownValue_.size() || reworded) FitDigits();
    shownValue_ = value;
}

namespace {
// A label's font at `pixels`, smaller where its text would be wider than `room`.
void FitLabel(QLabel* label, QFont font, int pixels, int room) {
    // Width grows about in line with the font size, so one scaling step is enough: 40 pixels that
    // need 800 in a room of 400 become 20. The size does not go below 8.
    font.setPixelSize(pixels);
    const int advance = QFontMetrics(font).horizontalAdvance(label->text());
    if (advance > room) font.setPixelSize(std::max(8, pixels * room / advance));
    label->setFont(font);
}
}  // namespace

// The digits as large as the window lets them: at most half its height, no wider than it;
// the lines of text above and below no wider than it either.
void OperatorView::FitDigits() {
    const int h = height(), w = width();
    // The layout's side margins take 32 of these 40 pixels; the rest is slack.
    const int room = w - 40;
    QFont small = font();
    small.setBold(true);
    FitLabel(link_, small, std::max(12, h / 20), room);
    FitLabel(unit_, small, std::max(14, h / 12), room);
    FitLabel(limits_, small, std::max(14, h / 12), room);
    QFont big = font();
    big.setBold(true);
    // In a window of 800 by 600 the digits start at 300 pixels. If the text is then 1200 wide and
    // the room 760, the size becomes 300 * 760 / 1200 = 190.
    int size = std::max(12, h / 2);
    // Before the first Refresh the label is empty, and a typical number stands in for the
    // measuring.
    const QString text = value_->text().isEmpty() ? QStringLiteral("0000.000") : value_->text();
    big.setPixelSize(size);
    const int advance = QFontMetrics(big).horizontalAdvance(text);
    if (advance > room) size = std::max(12, size * room / advance);
    big.setPixelSize(size);
    value_->setFont(big);
}

bool OperatorView::eventFilter(QObject* watched, QEvent* event) {
    // No layout of the window places this view, so it follows the window's size here. While hidden
    // it need not, as showEvent sets the geometry again.
    if (watched == parent() && event->type() == QEvent::Resize && isVisible())
        setGeometry(parentWidget()->rect());
    return false;
}

void OperatorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitDigits();
}

void OperatorView::showEvent(QShowEvent* event) {
    // The order counts: FitDigits needs the final size and the current texts. It is called here as
    // well because Refresh skips it when no text has changed, even if the window was resized
    // meanwhile.
    setGeometry(parentWidget()->rect());
    raise();
    Refresh();
    FitDigits();
    timer_->start();
    QWidget::showEvent(event);
}

void OperatorView::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

void OperatorView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit closeRequested();
}

}  // namespace kvor::app

/*
 * Replaces a chart's plain tooltip with one that depends on the mouse position. The event filter,
 * a child of the chart, answers tooltip events with the text that At joins from the installed
 * callback and the chart's own help.
 */
#include "app/ChartTips.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace kvor::app {

ChartTips::ChartTips(QWidget* chart, Text text) : QObject(chart), text_(std::move(text)) {
    setObjectName(QStringLiteral("chartTips"));
}

void ChartTips::Install(QWidget* chart, Text text) {
    chart->installEventFilter(new ChartTips(chart, std::move(text)));
}

QString ChartTips::At(QWidget* chart, QPoint pos) {
    auto* tips = chart->findChild<ChartTips*>(QStringLiteral("chartTips"), Qt::FindDirectChildrenOnly);
    QString text = tips ? tips->text_(pos) : QString();
    const QString help = chart->toolTip();
    if (!help.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + help;
    return text;
}

bool ChartTips::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return false;
    auto* chart = static_cast<QWidget*>(watched);
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = At(chart, help->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(help->globalPos(), text, chart);
    }
    // Consumed, since the widget's default handling would otherwise go on to show the bare help
    // text.
    return true;
}

}  // namespace kvor::app

#pragma once
// Values of controls of every kind, as the system's operations see them: a drop-down's value
// is the value of its selected item, a slider's real value is its position divided by its
// "valueScale" property, texts of fields and labels are their contents. Setting a value
// never raises the control's own signals, so it never looks like a user event.
#include <QString>

class QWidget;

namespace kvor::platform {

// A drop-down with this property set to true takes a value that none of its items carries
// as an extra item naming the number (as a sensor's field may hold a value the list has no
// label for); any other drop-down keeps its selection.
inline constexpr char kNamesUnlistedValues[] = "namesUnlistedValues";

void SetWidgetInt(QWidget* w, int value);
int WidgetInt(QWidget* w);
void SetWidgetDouble(QWidget* w, double value);
double WidgetDouble(QWidget* w);
// Sets the range of a number field or a slider, in the values WidgetDouble gives; other
// controls have none.
void SetWidgetLimits(QWidget* w, double minimum, double maximum);
void SetWidgetText(QWidget* w, const QString& text);
QString WidgetText(QWidget* w);

}  // namespace kvor::platform

#pragma once
// What the main window shows of a measurement: the value displays, the evaluation-window
// graph, the roll chart and the video graph, and the controls that switch them.
#include "link/Context.h"

namespace kvor::measure {

struct InputLamps;

// Shows the system's measurement frame: values, colours, lamps, markers and rectangles.
void ShowMeasurementFrame(link::Context& c);
// As above, with the lamps as the given state has them: what every frame since the last
// showing left of them, when frames went by unshown.
void ShowMeasurementFrame(link::Context& c, const InputLamps& lamps);
// The evaluation-window graph before any frame or parameter set is shown: the teach value
// and the evaluation window of the parameter set as full-height cursors, and the tolerance
// band as a low green rectangle.
void ShowWindowStartState(link::Context& c);
// Adds the frame to the roll history and replots the roll chart with its value axis.
void UpdateRollChart(link::Context& c);
// Draws the system's video frame with the threshold line.
void PlotVideo(link::Context& c);
// Shows or hides the Mval, maximum and minimum displays and RESET together; the display
// switches keep what their own double clicks did.
void ShowMaxMinGroup(link::Context& c, bool shown);

int CC_GRAPHRaw(link::Context& c, link::Event e);
int CC_GRAPHVideo(link::Context& c, link::Event e);
int CC_BINSWmillimeter(link::Context& c, link::Event e);
int CC_TOGGButtonZoom(link::Context& c, link::Event e);
int CC_DECOmaxmin1(link::Context& c, link::Event e);
int CC_NDISPdecoMval(link::Context& c, link::Event e);
int CC_NDISPdecoMax(link::Context& c, link::Event e);
int CC_NDISPdecoMin(link::Context& c, link::Event e);
int CC_DECOctemp(link::Context& c, link::Event e);
int CC_NDISPCTemp(link::Context& c, link::Event e);
int CC_NEDITEdgeLeft(link::Context& c, link::Event e);
int CC_NEDITEdgeRight(link::Context& c, link::Event e);

}  // namespace kvor::measure

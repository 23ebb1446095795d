/*
 * Puts one measurement onto the main window: value displays, evaluation-window graph, roll chart
 * and video graph. A frame is first worked out by ComputeFrameView into a FrameView, and only then
 * written to the widgets, so the drawing code makes no measurement decisions of its own. The roll
 * chart and the video graph read the system's records directly instead. The callbacks further down
 * change what is shown through flags and modes kept in the system, and the next frame picks these
 * up. They return 0 for each event, handled or not.
 */
#include "measure/Displays.h"

#include <cmath>

#include "measure/FrameView.h"
#include "measure/RollChart.h"
#include "params/ParameterRules.h"

namespace kvor::measure {

using core::Ctl;
using link::Event;

namespace {

// Colours are written as 0xRRGGBB. Red marks a value outside the tolerance band and also fills the
// object rectangles; dark green marks a value inside the band.
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kDarkGreen = 0x008000;
constexpr std::uint32_t kGreen = 0x00FF00;

constexpr const char* kHelpRoll =
    "ROLL-GRAPH-WINDOW:\nVisualizes the actual measurement value\nin pixel. The Graph is "
    "displayed in a\n'roll-mode', the latest value is rolling from\nthe left (index=100) to "
    "the right.";
constexpr const char* kHelpVideo =
    "VIDEO-GRAPH-WINDOW:\nVisualizes the actual video signal\nof the linear-image-sensor. The "
    "video signal\nrepresents the analog-value of each pixel.";
constexpr const char* kHelpMillimetre =
    "MM/PIXEL SWITCH:\nWith this switch, the scaling\nof the Y-axis can be switched\nbetween "
    "[mm] or [pixel]";
constexpr const char* kHelpZoom =
    "ZOOM-TOGGLE-BUTTON:\nActivate / Deactivate automatic\nzoom function for y-axis of "
    "\nmeasurement-values. RUN-mode";
constexpr const char* kHelpEdgeLeft =
    "E-BEG:\nSet evaluation begin at the sensor\nEvaluation starts with this pixel ...";
constexpr const char* kHelpEdgeRight =
    "E-END:\nSet evaluation end at the sensor\nEvaluation ends with this pixel ...";

// Writes the numbers of a finished view and does no arithmetic. Displays whose number of decimals
// depends on the frame get their precision here; those of Mval, maximum and minimum change only
// with the millimetre switch.
void SetValues(core::UiPort& ui, const FrameView& v) {
    ui.SetInt(Ctl::EdgeLeftDisplay, v.edgeLeft);
    ui.SetInt(Ctl::EdgeRightDisplay, v.edgeRight);
    ui.SetInt(Ctl::PixelValueDisplay, v.value);
    ui.SetDouble(Ctl::MaxDisplay, v.maxShown);
    ui.SetDouble(Ctl::MinDisplay, v.minShown);
    // The precision goes first, so that the new rate is not shown with the decimals of the
    // previous one.
    ui.SetPrecision(Ctl::RateDisplay, v.ratePrecision);
    ui.SetDouble(Ctl::RateDisplay, v.rate);
    ui.SetPrecision(Ctl::TempDisplay, 1);
    ui.SetDouble(Ctl::TempDisplay, v.temperature);
    ui.SetInt(Ctl::TeachValue, v.teachField);
    const InputLamps& l = v.lamps;
    // An unset lamp or label is skipped, not cleared, so it keeps what an earlier frame gave it.
    if (l.lamp1) ui.SetInt(Ctl::InputLamp1, *l.lamp1 ? 1 : 0);
    if (l.lamp2) ui.SetInt(Ctl::InputLamp2, *l.lamp2 ? 1 : 0);
    if (l.label2) ui.SetCaption(Ctl::InputLamp2, *l.label2);
    ui.SetDouble(Ctl::MvalDisplay, v.mval);
    ui.SetDouble(Ctl::MmValueDisplay, v.valueMm);
    // Each tolerance in millimetres has two displays, one of them on a page; both are written from
    // the same value so that they agree.
    for (Ctl ctl : {Ctl::UpperTolMm, Ctl::UpperTolPageMm}) ui.SetDouble(ctl, v.toleranceUpperMm);
    for (Ctl ctl : {Ctl::LowerTolMm, Ctl::LowerTolPageMm}) ui.SetDouble(ctl, v.toleranceLowerMm);
    ui.SetDouble(Ctl::TeachMm, v.teachMm);
    const std::uint32_t colour = v.inTolerance ? kDarkGreen : kRed;
    ui.SetBackground(Ctl::PixelValueDisplay, colour);
    ui.SetBackground(Ctl::MmValueDisplay, colour);
}

// Cursors 1 and 2 carry the two markers here, and 3 and 4 the evaluation window, all at height
// 0.5. ShowWindowStartState numbers its cursors differently.
void DrawWindow(core::UiPort& ui, const FrameView& v, const core::System& s) {
    ui.SetWindowAxis(1.0, s.hw.pixelCount);
    ui.SetWindowCursor(3, s.params[params::kEvalBegin], 0.5);
    ui.SetWindowCursor(4, s.params[params::kEvalEnd], 0.5);
    // The previous frame's rectangles must go before this frame's are added, or they would pile
    // up.
    ui.ClearWindowPlots();
    ui.SetWindowCursor(1, v.marker1, 0.5);
    ui.SetWindowCursor(2, v.marker2, 0.5);
    for (const auto& [from, to] : v.rectangles) ui.AddWindowRectangle(from, 0.5, to, 1.0, kRed);
}

// Shows or hides a display and remembers what the double click did.
void Flip(link::Context& c, bool& flag, std::initializer_list<Ctl> controls) {
    // One flag drives all the listed controls, so a display and its decoration cannot drift apart.
    flag = !flag;
    for (Ctl ctl : controls) c.ui.SetVisible(ctl, flag);
}

// Shows a frame as worked out: values, colours, lamps, markers and rectangles.
void Show(link::Context& c, const FrameView& v) {
    SetValues(c.ui, v);
    DrawWindow(c.ui, v, c.sys);
    // The sliders follow the sensor only in the power modes that set these values (1 for power, 2
    // for exposure). Otherwise the slider stays where the user left it.
    if (v.powerSlider) c.ui.SetInt(Ctl::PowerSlider, *v.powerSlider);
    if (v.exposureSliderMs) c.ui.SetDouble(Ctl::ExposureSlider, *v.exposureSliderMs);
}

}  // namespace

void ShowMeasurementFrame(link::Context& c) {
    Show(c, ComputeFrameView(c.sys.frame, FrameContextOf(c.sys)));
}

// Only the lamps are replaced; everything else comes from the current frame. The caller gathers
// the lamps with InputLamps::Follow, so that a change in a frame that was not shown still reaches
// the window.
void ShowMeasurementFrame(link::Context& c, const InputLamps& lamps) {
    FrameView v = ComputeFrameView(c.sys.frame, FrameContextOf(c.sys));
    v.lamps = lamps;
    Show(c, v);
}

void ShowWindowStartState(link::Context& c) {
    const params::ParameterSet& p = c.sys.params;
    const int teach = p[params::kTeachValue];
    c.ui.ClearWindowPlots();
    c.ui.SetWindowCursor(1, teach, 1.0);
    c.ui.SetWindowCursor(2, p[params::kEvalBegin], 1.0);
    c.ui.SetWindowCursor(3, p[params::kEvalEnd], 1.0);
    // The band runs from teach minus the lower tolerance to teach plus the upper one: teach 500
    // with tolerances 20 and 30 gives 480 to 530. It is not limited to the sensor line here.
    c.ui.AddWindowRectangle(teach - p[params::kLowerTolerance], 0.0,
                            teach + p[params::kUpperTolerance], 0.25, kGreen);
}

void UpdateRollChart(link::Context& c) {
    auto& s = c.sys;
    // The values are given by position and must keep the order of RollContext's fields. The zoom
    // toggle is read afresh on each call, so a click on it takes effect with the next frame.
    const RollContext rc{s.params,
                         s.slopeUmPerPixel,
                         s.calib.umOffset,
                         s.hw.pixelCount,
                         s.scaling.rangeMinMm,
                         s.scaling.rangeMaxMm,
                         s.scaling.displayPrecision,
                         s.millimetreMode,
                         c.ui.GetInt(Ctl::ZoomToggle) != 0};
    // The sample is worked out before it joins the history, and the same sample is later handed to
    // the chart.
    const RollUpdate u = ComputeRollUpdate(s.frame, rc);
    s.roll.Push(u.sample);
    c.ui.SetDouble(Ctl::UpperTolMm, u.toleranceUpperMm);
    c.ui.SetDouble(Ctl::LowerTolMm, u.toleranceLowerMm);
    // The chart's own conversion, as a line (the relay passes on a change only).
    const double mmAtZero = params::PositionExactMm(0.0, s.slopeUmPerPixel, s.calib.umOffset);
    // The first argument is the millimetres per pixel, taken as the difference between pixels 1
    // and 0; the second is the position of pixel 0. If pixel 0 lies at 20.0 mm and pixel 1 at
    // 20.05 mm, the chart gets 0.05 and 20.0.
    c.ui.SetRollUnits(params::PositionExactMm(1.0, s.slopeUmPerPixel, s.calib.umOffset) - mmAtZero,
                      mmAtZero);
    c.ui.SetRollAxis(u.axisMin, u.axisMax, u.axisPrecision, u.axisName);
    c.ui.PlotRoll(s.roll.values.data(), s.roll.values.size());
    c.ui.AddRollSample(u.sample.data(), u.sample.size());
}

void PlotVideo(link::Context& c) {
    // The scale lets the graph convert pixels to millimetres with the same slope and offset as the
    // other displays.
    c.ui.SetVideoScale(c.sys.slopeUmPerPixel, c.sys.calib.umOffset);
    // Three bare pointers share one count, so the samples, the threshold line and the x table must
    // each hold at least kVideoSamples elements.
    c.ui.PlotVideo(c.sys.video.samples.data(), c.sys.thresholdLine.data(), c.sys.videoXTable.data(),
                   kVideoSamples);
}

int CC_GRAPHRaw(link::Context& c, Event e) {
    if (e == Event::RightClick) c.ui.ShowHelp(Ctl::RollChart, kHelpRoll);
    return 0;
}

int CC_GRAPHVideo(link::Context& c, Event e) {
    if (e == Event::RightClick) c.ui.ShowHelp(Ctl::VideoGraph, kHelpVideo);
    return 0;
}

int CC_BINSWmillimeter(link::Context& c, Event e) {
    auto& s = c.sys;
    if (e == Event::RightClick) {
        c.ui.ShowHelp(Ctl::MillimetreSwitch, kHelpMillimetre);
    } else if (e == Event::ValueChanged) {
        // The mode is stored before anything is redrawn, because later frames take their unit from
        // it through FrameContextOf and RollContext.
        s.millimetreMode = c.ui.GetInt(Ctl::MillimetreSwitch) != 0;
        // Pixels are whole numbers and need no decimals; millimetres use the precision of the
        // sensor's scaling.
        const int digits = s.millimetreMode ? s.scaling.displayPrecision : 0;
        for (Ctl ctl : {Ctl::MvalDisplay, Ctl::MaxDisplay, Ctl::MinDisplay})
            c.ui.SetPrecision(ctl, digits);
        // Outside RUN the chart keeps its history under the new unit's full range; during
        // RUN the next frame sets the axis again.
        if (s.millimetreMode)
            c.ui.SetRollAxis(1.0, std::ceil(s.scaling.rangeMaxMm), digits, kAxisMm);
        else
            c.ui.SetRollAxis(0.0, s.hw.pixelCount, 0, kAxisPixel);
    }
    return 0;
}

// Only the help is handled here. The toggle keeps its own state, which UpdateRollChart reads.
int CC_TOGGButtonZoom(link::Context& c, Event e) {
    if (e == Event::RightClick) c.ui.ToggleHelpBox(Ctl::ZoomToggle, kHelpZoom);
    return 0;
}

void ShowMaxMinGroup(link::Context& c, bool shown) {
    for (Ctl ctl : {Ctl::MvalDisplay, Ctl::MaxDisplay, Ctl::MinDisplay, Ctl::Reset})
        c.ui.SetVisible(ctl, shown);
}

int CC_DECOmaxmin1(link::Context& c, Event e) {
    if (e != Event::LeftDoubleClick) return 0;
    // A reference, so the flip is stored in the system's display state and the next double click
    // finds it.
    bool& shown = c.sys.display.showMaxMinGroup;
    shown = !shown;
    ShowMaxMinGroup(c, shown);
    // The decoration is not part of the group and stays visible in both states.
    c.ui.SetVisible(Ctl::MaxMinDeco, true);
    return 0;
}

int CC_NDISPdecoMval(link::Context& c, Event e) {
    if (e == Event::LeftDoubleClick) Flip(c, c.sys.display.showMval, {Ctl::MvalDisplay});
    return 0;
}

int CC_NDISPdecoMax(link::Context& c, Event e) {
    if (e == Event::LeftDoubleClick) Flip(c, c.sys.display.showMax, {Ctl::MaxDisplay});
    return 0;
}

int CC_NDISPdecoMin(link::Context& c, Event e) {
    if (e == Event::LeftDoubleClick) Flip(c, c.sys.display.showMin, {Ctl::MinDisplay});
    return 0;
}

// The flag covers the temperature display and its decoration together.
int CC_DECOctemp(link::Context& c, Event e) {
    if (e == Event::LeftDoubleClick)
        Flip(c, c.sys.display.showTemp, {Ctl::TempDisplay, Ctl::TempDeco});
    return 0;
}

// Shares the handler above, so a double click on either control flips the same flag.
int CC_NDISPCTemp(link::Context& c, Event e) { return CC_DECOctemp(c, e); }

namespace {
// The evaluation begin or end entry: limited into the sensor line, taken into the parameter
// set only when it had to be limited, and shown with its cursor at full height.
void CommitWindowEdge(link::Context& c, Ctl ctl, params::Field field, int cursor,
                      EntryLimit (*limit)(int, int, int)) {
    // The limit function is passed in, because begin and end have their own rules; both receive
    // the entry and the first and last pixel of the sensor line.
    const EntryLimit v = limit(c.ui.GetInt(ctl), c.sys.hw.firstPixel, c.sys.hw.lastPixel);
    if (v.limited) c.sys.params[field] = static_cast<std::uint16_t>(v.value);
    // The value is written back even when it was not limited, so entry and cursor show the same
    // number.
    c.ui.SetEditedInt(ctl, v.value);
    c.ui.SetWindowCursor(cursor, v.value, 1.0);
}
}  // namespace

// Cursor 2 stands for the begin and, in the callback below, cursor 3 for the end, as
// ShowWindowStartState numbers them.
int CC_NEDITEdgeLeft(link::Context& c, Event e) {
    if (e == Event::Commit)
        CommitWindowEdge(c, Ctl::EvalBegin, params::kEvalBegin, 2, LimitEvalBegin);
    else if (e == Event::RightClick)
        c.ui.ToggleHelpBox(Ctl::EvalBegin, kHelpEdgeLeft);
    return 0;
}

int CC_NEDITEdgeRight(link::Context& c, Event e) {
    if (e == Event::Commit)
        CommitWindowEdge(c, Ctl::EvalEnd, params::kEvalEnd, 3, LimitEvalEnd);
    else if (e == Event::RightClick)
        c.ui.ToggleHelpBox(Ctl::EvalEnd, kHelpEdgeRight);
    return 0;
}

}  // namespace kvor::measure

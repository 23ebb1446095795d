#include "measure/ParameterCallbacks.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "measure/Displays.h"
#include "params/ParameterControls.h"
#include "params/ParameterRules.h"
#include "params/Teach.h"
#include "params/Transfer.h"
#include "services/Requests.h"

namespace kvor::measure {

using namespace params;

using core::Ctl;
using link::Context;
using link::Event;

namespace {

struct HelpText {
    Ctl ctl;
    std::string_view text;
};

// What a right click on each page control explains.
constexpr HelpText kHelpTexts[] = {
    {Ctl::EvalMode,
     "EVALUATION-MODE:\nDrop-down element to select an\nevaluation mode at the sensor."},
    {Ctl::Polarity,
     "POLARITY:\nDrop-down element to change the polarity\n(0V,+24VDC) of the digital outputs "
     "OUT0,OUT1,(OUT2),\nof the sensor."},
    {Ctl::DigitalOutMode,
     "OUT-MODE:\nDrop-down element to select a working mode\nfor the digital outputs "
     "OUT0,OUT1,(OUT2),\nof the sensor."},
    {Ctl::Average,
     "AVERAGE:\nNumber N of line-scans which are stored\nin a ring-buffer. On each "
     "main-loop-cycle\na mean-value is calculated out of the ring-buffer.\nThe switching "
     "frequency is reduced by 1/N .\n"},
    {Ctl::AnalogOutMode,
     "ANALOG-OUT:\nDrop-down element to preset the mode\nof the analog output. The "
     "analog-output\nis connected to /pin8/red/8-pole socket."},
    {Ctl::ZoomMode,
     "ZOOM-MODE:\nDrop-down element to preset the zoom \nmode of the analog output."},
    {Ctl::WorkingMode,
     "WORKING-MODE:\nDrop-down element to select a basic working mode\nfor the sensor. DIFFUSE "
     "reflection operation or\nDIRECT refection of laser signal from target surface."},
    {Ctl::UpperTolerance,
     "TOLERANCE-HIGH:\nNumerical input field to preset the upper\ntolerance limit in [pixel] at "
     "the hardware."},
    {Ctl::LowerTolerance,
     "TOLERANCE-LOW:\nNumerical input field to preset the lower\ntolerance limit in [pixel] at "
     "the sensor."},
    {Ctl::TeachValue,
     "TEACH-VALUE [Pixel]:\nEdit-field to preset the pixel-position\nof the setpoint value == "
     "teach value."},
    {Ctl::Teach,
     "TEACH-BUTTON:\nStart teach procedure at sensor.\nThe actual pixel-position == teach value"},
    {Ctl::PowerSlider,
     "POWER:\nWith this slider, the power of the light-\nsource at the transmitter unit can be "
     "set."},
    {Ctl::ExposureSlider,
     "EXPOSURE-TIME:\nWith this slider, the exposure-time of the\nlinear-image-sensor can be set "
     "in[ms]."},
    {Ctl::VideoThreshold,
     "V-THD:\nWith this slider, the video-threshold for\nthe calculation of the edges can be "
     "set.\nIt is displayed by the green horiz. line!"},
    {Ctl::PowerMode, "POWER-MODE:\nSet working mode of the transmitter unit"},
    {Ctl::VideoSmooth,
     "SMOOTH-VIDEO-SIGNAL:\nActivate/Deactivate digital filtering of the video-signal. A moving "
     "average of n-th order is applied to the video-data."},
    {Ctl::TriggerMode,
     "EXT-IN0-TRIG-MODE:\nSelect a working-mode at K-VOR-sensor\nfor external IN0 digital input "
     "<pin3> wire of \n8-pole. female connector."},
    {Ctl::BackgroundMode,
     "BACKGROUND-COMPENSATION-MODE:\nON:  Background compensation is active! \nOFF: Background "
     "compensation is not used!"},
    {Ctl::HardwareMode,
     "HARDWARE OPERATION-MODE:\nDrop-down element to enable or disable \nharware components "
     "e.g. the button or\npotentiometer at the sensor-housing."},
    {Ctl::CcdMode,
     "CCD-OPERATION-MODE:\nSet the operation mode of the linear-image sensor.\nNORMAL-SPEED -> "
     "HIGH RESOLUTION\nDOUBLE-SPEED -> HALF RESOLUTION"},
};

// Shows the control's help beside the pages on a right click; true when it did.
bool Helped(Context& c, Event e, Ctl ctl) {
    if (e != Event::RightClick) return false;
    for (const HelpText& h : kHelpTexts)
        if (h.ctl == ctl) c.ui.ShowHelp(ctl, h.text);
    return true;
}

// A tolerance can only be one pixel or more, also where the teach value leaves no room.
int AtLeastOne(int v) { return std::max(1, v); }

}  // namespace

int CC_DROPevalmode(Context& c, Event e) {
    Helped(c, e, Ctl::EvalMode);
    return 0;
}

int CC_DROPpolarity(Context& c, Event e) {
    Helped(c, e, Ctl::Polarity);
    return 0;
}

int CC_DROPoutmode(Context& c, Event e) {
    Helped(c, e, Ctl::DigitalOutMode);
    return 0;
}

int CC_DROPaverage(Context& c, Event e) {
    Helped(c, e, Ctl::Average);
    return 0;
}

// Mode 0 puts the plain value on the analog output: the Mval, maximum and minimum displays
// and RESET only mean something in the other modes.
int CC_DROPanaMode(Context& c, Event e) {
    if (Helped(c, e, Ctl::AnalogOutMode) || e != Event::Commit) return 0;
    measure::ShowMaxMinGroup(c, c.ui.GetInt(Ctl::AnalogOutMode) != 0);
    return 0;
}

int CC_DROPzoomMode(Context& c, Event e) {
    Helped(c, e, Ctl::ZoomMode);
    return 0;
}

// The evaluation modes are named after edges or peaks; the list shows the set's mode again,
// not what was picked before the switch.
int CC_DROPworkmode(Context& c, Event e) {
    if (Helped(c, e, Ctl::WorkingMode) || e != Event::ValueChanged) return 0;
    ShowEvalModeList(c, c.ui.GetInt(Ctl::WorkingMode));
    return 0;
}

// The band above the teach value must end inside the sensor line.
int CC_NEDITToleranceUP(Context& c, Event e) {
    if (Helped(c, e, Ctl::UpperTolerance) || e != Event::ValueChanged) return 0;
    const int entered = c.ui.GetInt(Ctl::UpperTolerance);
    const int v =
        AtLeastOne(LimitUpperTolerance(entered, c.sys.params[kTeachValue], PixelCount(c.sys)));
    if (v != entered) c.ui.SetEditedInt(Ctl::UpperTolerance, v);
    ShowUpperToleranceMm(c, v);
    return 0;
}

// The band below the teach value must not reach below pixel 0.
int CC_NEDITToleranceLO(Context& c, Event e) {
    if (Helped(c, e, Ctl::LowerTolerance) || e != Event::ValueChanged) return 0;
    const int entered = c.ui.GetInt(Ctl::LowerTolerance);
    const int v = AtLeastOne(LimitLowerTolerance(entered, c.sys.params[kTeachValue]));
    if (v != entered) c.ui.SetEditedInt(Ctl::LowerTolerance, v);
    ShowLowerToleranceMm(c, v);
    return 0;
}

int CC_NEDITTeach(Context& c, Event e) {
    if (Helped(c, e, Ctl::TeachValue) || e != Event::Commit) return 0;
    const int v = LimitTeach(c.ui.GetInt(Ctl::TeachValue), PixelCount(c.sys));
    c.ui.SetEditedInt(Ctl::TeachValue, v);
    ShowTeachMm(c, v);
    return 0;
}

// The press already leaves the request, so that a running loop teaches even when the
// button is released outside it. Without a loop the teach runs at once. One click teaches
// once: a commit after a press leaves no second request. A refused teach leaves none at all,
// or the next RUN would teach at whatever the line shows then.
int CC_ButtonTeach(Context& c, Event e) {
    if (Helped(c, e, Ctl::Teach)) return 0;
    auto& run = c.sys.run;
    if (e == Event::LeftClick) {
        params::EndFileErrorColour(c);
        run.teachRequest = 1;
        run.teachPressed = true;
    } else if (e == Event::Commit) {
        const bool pressed = std::exchange(run.teachPressed, false);
        switch (services::HowToService(c)) {
            case services::Servicing::Now:
                run.teachRequest = 0;
                params::TeachSetpoint(c);
                break;
            case services::Servicing::Loop:
                if (!pressed) run.teachRequest = 1;
                break;
            case services::Servicing::Busy:  // never a teach inside another exchange
                run.teachRequest = 0;
                break;
        }
    }
    return 0;
}

int CC_SLIDEpower(Context& c, Event e) {
    Helped(c, e, Ctl::PowerSlider);
    return 0;
}

// The speed modes of some sensor classes allow shorter exposures than the type's minimum.
int CC_SLIDEIntegrationTime(Context& c, Event e) {
    if (Helped(c, e, Ctl::ExposureSlider) || e != Event::ValueChanged) return 0;
    const double x = c.ui.GetDouble(Ctl::ExposureSlider);
    const auto& scaling = c.sys.scaling;
    const double limited =
        LimitExposure(x, scaling.sensorClass, c.ui.GetInt(Ctl::CcdMode), scaling.exposureMinMs);
    if (limited != x) c.ui.SetEditedDouble(Ctl::ExposureSlider, limited);
    return 0;
}

// The green line moves at once, also without a running VIDEO loop; the parameter set keeps
// its threshold until the next send.
int CC_SLIDEVideoThreshold(Context& c, Event e) {
    if (Helped(c, e, Ctl::VideoThreshold) || e != Event::Commit) return 0;
    auto& sys = c.sys;
    c.ui.ShowRollChart(false);
    SetThresholdLine(sys, c.ui.GetInt(Ctl::VideoThreshold));
    measure::PlotVideo(c);
    return 0;
}

int CC_DROP_PowerMode(Context& c, Event e) {
    if (Helped(c, e, Ctl::PowerMode) || e != Event::Commit) return 0;
    ShowPowerModeDimming(c.ui, c.ui.GetInt(Ctl::PowerMode));
    return 0;
}

int CC_DROP_VideoSmooth(Context& c, Event e) {
    Helped(c, e, Ctl::VideoSmooth);
    return 0;
}

int CC_DROP_TrigMode(Context& c, Event e) {
    Helped(c, e, Ctl::TriggerMode);
    return 0;
}

int CC_DROPbackmode(Context& c, Event e) {
    Helped(c, e, Ctl::BackgroundMode);
    return 0;
}

int CC_DROPhardware(Context& c, Event e) {
    if (Helped(c, e, Ctl::HardwareMode) || e != Event::Commit) return 0;
    ShowHardwareModeDimming(c.ui, c.ui.GetInt(Ctl::HardwareMode));
    return 0;
}

// A new CCD operation mode moves the exposure slider's minimum (and the slider with it when
// it lies below). The minimum and the value use the same tenth-of-a-millisecond steps.
int CC_DROPopMode(Context& c, Event e) {
    if (Helped(c, e, Ctl::CcdMode) || e != Event::ValueChanged) return 0;
    const auto& scaling = c.sys.scaling;
    const double x = c.ui.GetDouble(Ctl::ExposureSlider);
    const double b = scaling.exposureMinMs;
    const int m = c.ui.GetInt(Ctl::CcdMode);
    const double minimum = ExposureSliderMinimum(scaling.sensorClass, m, b);
    c.ui.SetLimits(Ctl::ExposureSlider, minimum, scaling.exposureMaxMs);
    const bool speedClass = scaling.sensorClass >= 2 && scaling.sensorClass <= 5;
    if (speedClass && x < minimum) c.ui.SetEditedDouble(Ctl::ExposureSlider, minimum);
    return 0;
}

std::span<const link::Binding> ParameterBindings() {
    static constexpr link::Binding kBindings[] = {
        {Ctl::EvalMode, CC_DROPevalmode},
        {Ctl::Polarity, CC_DROPpolarity},
        {Ctl::DigitalOutMode, CC_DROPoutmode},
        {Ctl::Average, CC_DROPaverage},
        {Ctl::AnalogOutMode, CC_DROPanaMode},
        {Ctl::ZoomMode, CC_DROPzoomMode},
        {Ctl::WorkingMode, CC_DROPworkmode},
        {Ctl::UpperTolerance, CC_NEDITToleranceUP},
        {Ctl::LowerTolerance, CC_NEDITToleranceLO},
        {Ctl::TeachValue, CC_NEDITTeach},
        {Ctl::Teach, CC_ButtonTeach},
        {Ctl::PowerSlider, CC_SLIDEpower},
        {Ctl::ExposureSlider, CC_SLIDEIntegrationTime},
        {Ctl::VideoThreshold, CC_SLIDEVideoThreshold},
        {Ctl::PowerMode, CC_DROP_PowerMode},
        {Ctl::VideoSmooth, CC_DROP_VideoSmooth},
        {Ctl::TriggerMode, CC_DROP_TrigMode},
        {Ctl::BackgroundMode, CC_DROPbackmode},
        {Ctl::HardwareMode, CC_DROPhardware},
        {Ctl::CcdMode, CC_DROPopMode},
    };
    return kBindings;
}

}  // namespace kvor::measure

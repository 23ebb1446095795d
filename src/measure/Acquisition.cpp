#include "measure/Acquisition.h"

#include <utility>

#include "measure/Displays.h"
#include "measure/FrameView.h"
#include "params/Teach.h"
#include "params/Transfer.h"
#include "services/Commands.h"
#include "services/Requests.h"
#include "services/Xflash.h"

namespace kvor::measure {

using core::Ctl;
using link::Event;

namespace {

constexpr const char* kHelpRun =
    "RUN-BUTTON:\nStart the continuosly serial RS232-data-\ntransfer between PC and "
    "sensor...\nA frame of 16 meas.-values is transferred!";
constexpr const char* kHelpStop =
    "STOP-BUTTON:\nStop the serial RS232-data-transfer\nbetween PC and sensor.";
constexpr const char* kHelpVideo =
    "VIDEO-BUTTON:\nTransfer video-signal (pixel information)\n= intensity profile of the "
    "linear-image sensor\nvia the serial communication interface to the PC.";
constexpr const char* kHelpReset =
    "RESET-BUTTON:\nReset the actual maxima und minima\nvalues at the analog output /PIN8/ of "
    "the sensor.\nNo software/hardware reset is done !";

// The two success texts, in turn, starting with the first on every loop.
class LineOkTexts {
  public:
    void Show(link::Context& c) {
        c.sys.status = forth_ ? kTextLineOkForth : kTextLineOkBack;
        forth_ = !forth_;
        if (link::RefusalInView(c)) return;  // a refusal just shown stays readable
        c.ui.ShowStatus(c.sys.status.View());
    }

  private:
    bool forth_ = true;
};

// How often the RUN loop refreshes the value displays at most, seconds.
constexpr double kDisplayPeriod = 0.04;

void ReportPollFailure(link::Context& c) {
    const std::string_view text =
        services::ByCommType(c, "Timeout RS232-Line!", "Timeout TCP-Server!");
    c.ui.SelectPage(core::Page::Connection);
    c.ui.SetErrorColour(true);
    link::ShowAndLog(c, text);
    c.sys.run.runState = -1;
}

bool RequestsPending(const RunControl& run) {
    return run.sendRequest || run.getRequest || run.teachRequest || run.resetRequest ||
           run.stopRequest || run.writeCalibrationRequest;
}

// Carries out what other controls asked for during the last poll, in the fixed order.
// False when the window is closing: the loop ends, a pending calibration write stays.
// Each flag is cleared before its exchange: the same button pressed while that exchange
// waits asks anew, for the next cycle.
bool ServiceRequests(link::Context& c) {
    auto& run = c.sys.run;
    if (std::exchange(run.sendRequest, 0) && params::SendParameterSet(c, run.memoryTarget))
        c.ui.ParameterSetSent();
    if (std::exchange(run.getRequest, 0)) params::GetParameterSet(c, run.memoryTarget);
    if (std::exchange(run.teachRequest, 0)) params::TeachSetpoint(c);
    if (std::exchange(run.resetRequest, 0)) services::ResetOutputs(c);
    if (run.stopRequest) {
        run.runState = 1;
        return false;
    }
    if (std::exchange(run.writeCalibrationRequest, 0)) services::UpdateCalibrationHeader(c);
    return true;
}

// A loop stopped after a successful poll carries out what was asked for while it came to
// its end (during its last serviced exchange, or in VIDEO's last dispatch): with the loop
// stopped, those buttons would have acted at once, and the next loop may never come.
void FinishRequests(link::Context& c) {
    const auto& run = c.sys.run;
    while (run.runState == 1 && !run.stopRequest && RequestsPending(run)) ServiceRequests(c);
}

void DimForLoop(link::Context& c, bool video) {
    for (Ctl ctl : {Ctl::Run, Ctl::Video, Ctl::Get}) c.ui.SetDimmed(ctl, true);
    c.ui.SetDimmed(Ctl::Stop, false);
    c.ui.SetDimmed(Ctl::MillimetreSwitch, video);
    c.ui.SetDimmed(Ctl::ZoomToggle, video);
}

void SelectRam(link::Context& c) {
    c.ui.SetInt(Ctl::RadioRam, 1);
    c.sys.run.memoryTarget = MemoryTarget::Ram;
    c.ui.SetInt(Ctl::RadioEeprom, 0);
    c.ui.SetInt(Ctl::RadioFile, 0);
}

}  // namespace

bool RequestVideo(link::Session& c) {
    if (!services::Exchange(c, services::kOrderVideo)) return false;
    c.sys.video.Unpack(c.link.Data());
    return true;
}

bool MayStartLoop(link::Context& c) {
    if (!c.sys.run.loopActive && !c.link.Busy() && !c.sys.conn.connecting) return true;
    link::ShowRefusal(c);
    return false;
}

void RunLoop(link::Context& c) {
    auto& run = c.sys.run;
    const LoopScope scope(run, kLoopRun);
    c.ui.ShowRollChart(true);
    c.ui.SetVisible(Ctl::VideoView, false);
    DimForLoop(c, false);
    SelectRam(c);
    run.runState = 0;
    LineOkTexts texts;
    // The sensor may deliver thousands of frames a second; the displays show the newest
    // frame at most every kDisplayPeriod (and always the first and the last one), while
    // every frame goes into the roll chart's history and the lamps' state. A frame with
    // requests to carry out after it is shown first. So the displays pass through the same
    // states as if every frame were shown.
    InputLamps lamps;
    double shownAt = -1.0;
    bool unshown = false;
    while (run.runState == 0) {
        if (!services::Exchange(c, services::kOrderMeasure)) {
            ReportPollFailure(c);
            break;
        }
        texts.Show(c);
        c.sys.frame.Unpack(c.link.Data(), services::AnswerBytes(services::kOrderMeasure));
        lamps.Follow(InputLampsOf(c.sys.frame, c.sys.params[params::kHardwareMode]));
        const double now = c.pump.Now();
        unshown = shownAt >= 0.0 && now - shownAt < kDisplayPeriod && !RequestsPending(run);
        if (!unshown) {
            ShowMeasurementFrame(c, lamps);
            shownAt = now;
        }
        UpdateRollChart(c);
        if (!ServiceRequests(c)) break;
    }
    if (unshown) ShowMeasurementFrame(c, lamps);
    FinishRequests(c);
    StopAcquisition(c);
}

void VideoLoop(link::Context& c) {
    auto& run = c.sys.run;
    const LoopScope scope(run, kLoopVideo);
    c.ui.ShowRollChart(false);
    c.ui.SetVisible(Ctl::VideoView, true);
    DimForLoop(c, true);
    LineOkTexts texts;
    run.runState = 0;
    while (run.runState == 0) {
        if (services::RequestMeasurement(c) < 0) {
            c.ui.ShowStatus("Timeout RS232-Line!");
            run.runState = -1;
            break;
        }
        if (!RequestVideo(c)) {
            ReportPollFailure(c);
            break;
        }
        texts.Show(c);
        ShowMeasurementFrame(c);
        PlotVideo(c);
        if (!ServiceRequests(c)) break;
        c.pump.Dispatch();
    }
    FinishRequests(c);
    StopAcquisition(c);
}

void StopAcquisition(link::Context& c) {
    auto& run = c.sys.run;
    // STOP is never dimmed: its commit comes here also while the sensor is locked, and the
    // lock holds.
    for (Ctl ctl : {Ctl::Video, Ctl::Run, Ctl::ZoomToggle, Ctl::MillimetreSwitch, Ctl::RecStart,
                    Ctl::Send, Ctl::Get, Ctl::Teach})
        c.ui.SetDimmed(ctl, params::KeptDimmedByLock(c.sys, ctl));
    if (run.runState == 0 || run.runState == 1) c.ui.ShowStatus(kTextStopped);
    if (run.runState == -1) c.ui.SelectPage(core::Page::Connection);
    if (run.runState == 0) run.runState = 1;
}

int CC_BTNRun(link::Context& c, Event e) {
    switch (e) {
        case Event::Commit:
            if (MayStartLoop(c)) RunLoop(c);
            break;
        case Event::LeftClick:
            c.ui.ShowRollChart(true);
            c.ui.PlotRoll(c.sys.roll.values.data(), c.sys.roll.values.size());
            c.ui.SetErrorColour(false);
            break;
        case Event::RightClick:
            c.ui.ShowHelp(Ctl::Run, kHelpRun);
            break;
        default:
            break;
    }
    return 0;
}

int CC_BTNStop(link::Context& c, Event e) {
    switch (e) {
        case Event::Commit:
            c.sys.run.runState = 1;
            StopAcquisition(c);
            break;
        case Event::LeftClick:
        case Event::KeyPress:
            c.sys.run.runState = 1;
            break;
        case Event::RightClick:
            c.ui.ShowHelp(Ctl::Stop, kHelpStop);
            break;
        default:
            break;
    }
    return 0;
}

int CC_BTNVideo(link::Context& c, Event e) {
    switch (e) {
        case Event::Commit:
            if (!MayStartLoop(c)) break;
            SelectRam(c);
            VideoLoop(c);
            break;
        case Event::LeftClick:
            c.ui.SetErrorColour(false);
            break;
        case Event::RightClick:
            c.ui.ShowHelp(Ctl::Video, kHelpVideo);
            break;
        default:
            break;
    }
    return 0;
}

int CC_ButtonReset(link::Context& c, Event e) {
    if (e == Event::RightClick) {
        c.ui.ShowHelp(Ctl::Reset, kHelpReset);
    } else if (e == Event::Commit) {
        // A commit that arrives while a loop still waits for its answer is carried out by
        // that loop after the poll, never nested inside the wait.
        switch (services::HowToService(c)) {
            case services::Servicing::Now:
                c.sys.run.resetRequest = 0;
                services::ResetOutputs(c);
                break;
            case services::Servicing::Loop:
                c.sys.run.resetRequest = 1;
                break;
            case services::Servicing::Busy:
                break;
        }
    }
    return 0;
}

std::span<const link::Binding> AcquisitionBindings() {
    static constexpr link::Binding kBindings[] = {
        {Ctl::Run, CC_BTNRun},
        {Ctl::Stop, CC_BTNStop},
        {Ctl::Video, CC_BTNVideo},
        {Ctl::Reset, CC_ButtonReset},
        {Ctl::RollChart, CC_GRAPHRaw},
        {Ctl::VideoGraph, CC_GRAPHVideo},
        {Ctl::MillimetreSwitch, CC_BINSWmillimeter},
        {Ctl::ZoomToggle, CC_TOGGButtonZoom},
        {Ctl::MaxMinDeco, CC_DECOmaxmin1},
        {Ctl::MvalDisplay, CC_NDISPdecoMval},
        {Ctl::MaxDisplay, CC_NDISPdecoMax},
        {Ctl::MinDisplay, CC_NDISPdecoMin},
        {Ctl::TempDeco, CC_DECOctemp},
        {Ctl::TempDisplay, CC_NDISPCTemp},
        {Ctl::EvalBegin, CC_NEDITEdgeLeft},
        {Ctl::EvalEnd, CC_NEDITEdgeRight},
    };
    return kBindings;
}

}  // namespace kvor::measure

#include "measure/Acquisition.h"

#include "link/Connect.h"
#include "measure/Displays.h"
#include "params/Transfer.h"
#include "services/Commands.h"
#include "services/Requests.h"
#include "services/Teach.h"
#include "services/Xflash.h"

namespace kvor::measure {

using app::Ctl;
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
        c.ui.ShowStatus(c.sys.status.View());
        forth_ = !forth_;
    }

  private:
    bool forth_ = true;
};

// How often the RUN loop refreshes the value displays at most, seconds.
constexpr double kDisplayPeriod = 0.04;

void ReportPollFailure(link::Context& c) {
    const std::string_view text =
        services::ByCommType(c, "Timeout RS232-Line!", "Timeout TCP-Server!");
    c.ui.SelectPage(app::Page::Connection);
    c.ui.SetErrorColour(true);
    link::ShowAndLog(c, text);
    c.sys.run.runState = -1;
}

// Carries out what other controls asked for during the last poll, in the fixed order.
// False when the window is closing: the loop ends, a pending calibration write stays.
bool ServiceRequests(link::Context& c) {
    auto& run = c.sys.run;
    if (run.sendRequest) {
        params::SendParameterSet(c, run.memoryTarget);
        run.sendRequest = 0;
    }
    if (run.getRequest) {
        params::GetParameterSet(c, run.memoryTarget);
        run.getRequest = 0;
    }
    if (run.teachRequest) {
        services::TeachSetpoint(c);
        run.teachRequest = 0;
    }
    if (run.resetRequest) {
        services::ResetOutputs(c);
        run.resetRequest = 0;
    }
    if (run.stopRequest) {
        run.runState = 1;
        return false;
    }
    if (run.writeCalibrationRequest) {
        services::UpdateCalibrationHeader(c);
        run.writeCalibrationRequest = 0;
    }
    return true;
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

bool MayStartLoop(link::Context& c) {
    if (!c.sys.run.loopActive && !c.link.Busy() && !c.sys.conn.connecting) return true;
    c.sys.status = link::kTextBusy;
    c.ui.ShowStatus(c.sys.status.View());
    return false;
}

bool SensorIdle(const link::Context& c) {
    return c.sys.run.runState == 1 && !c.sys.run.loopActive && !c.link.Busy() &&
           !c.sys.conn.connecting;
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
    // every frame goes into the roll chart's history.
    double shownAt = -1.0;
    bool unshown = false;
    while (run.runState == 0) {
        if (!services::Exchange(c, services::kOrderMeasure)) {
            ReportPollFailure(c);
            break;
        }
        texts.Show(c);
        c.sys.frame.Unpack(c.link.Data(), services::AnswerBytes(services::kOrderMeasure));
        const double now = c.pump.Now();
        unshown = shownAt >= 0.0 && now - shownAt < kDisplayPeriod;
        if (!unshown) {
            ShowMeasurementFrame(c);
            shownAt = now;
        }
        UpdateRollChart(c);
        if (!ServiceRequests(c)) break;
    }
    if (unshown) ShowMeasurementFrame(c);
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
        if (!services::Exchange(c, services::kOrderVideo)) {
            ReportPollFailure(c);
            break;
        }
        texts.Show(c);
        c.sys.video.Unpack(c.link.Data());
        ShowMeasurementFrame(c);
        PlotVideo(c);
        if (!ServiceRequests(c)) break;
        c.pump.Dispatch();
    }
    StopAcquisition(c);
}

void StopAcquisition(link::Context& c) {
    auto& run = c.sys.run;
    for (Ctl ctl : {Ctl::Video, Ctl::Run, Ctl::ZoomToggle, Ctl::MillimetreSwitch, Ctl::RecStart,
                    Ctl::Send, Ctl::Get, Ctl::Teach})
        c.ui.SetDimmed(ctl, false);
    if (run.runState == 0 || run.runState == 1) c.ui.ShowStatus(kTextStopped);
    if (run.runState == -1) c.ui.SelectPage(app::Page::Connection);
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
        if (SensorIdle(c)) {
            services::ResetOutputs(c);
            c.sys.run.resetRequest = 0;
        } else {
            c.sys.run.resetRequest = 1;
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

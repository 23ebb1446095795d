#pragma once
// The RUN and VIDEO loops, their common end and the buttons that drive them.
#include <span>

#include "core/RunControl.h"
#include "link/Context.h"
#include "services/Requests.h"

namespace kvor::measure {

inline constexpr const char* kTextLineOkForth = "Transmission successful  ---> Line Ok!";
inline constexpr const char* kTextLineOkBack = "Transmission successful <---  Line Ok!";
inline constexpr const char* kTextStopped = "Data-Transfer Stopped!";

// One video signal (order 9) into the system's video frame. False, with the reason in the
// status text, when the exchange failed.
bool RequestVideo(link::Session& c);

// Polls measurement frames back to back and rolls them through the roll chart until the
// run state leaves 0; requests left by other controls are carried out between two polls.
void RunLoop(link::Context& c);
// Polls a measurement frame and the video signal in turn, as RunLoop.
void VideoLoop(link::Context& c);
// Enables the buttons again after a loop and reports how it ended.
void StopAcquisition(link::Context& c);

// Marks a loop (RUN, VIDEO or a recording) as running for as long as it lives: the controls
// that would talk to the sensor at once keep off the link meanwhile.
struct LoopScope {
    explicit LoopScope(RunControl& r, std::uint8_t kind = 0) : run(r) {
        run.loopActive = true;
        run.loopKind = kind;
    }
    ~LoopScope() {
        run.loopActive = false;
        run.loopKind = 0;
    }
    RunControl& run;
};

inline constexpr std::uint8_t kLoopRun = 1;
inline constexpr std::uint8_t kLoopVideo = 2;

// A loop starts only from a callback that is not nested in another loop's, a recording's
// or a connect sequence's wait; otherwise it shows the busy text and returns false.
bool MayStartLoop(link::Context& c);

// True when a control may talk to the sensor at once: nothing runs, no exchange waits and
// no connect sequence is under way.
using services::SensorIdle;

int CC_BTNRun(link::Context& c, link::Event e);
int CC_BTNStop(link::Context& c, link::Event e);
int CC_BTNVideo(link::Context& c, link::Event e);
int CC_ButtonReset(link::Context& c, link::Event e);

// The acquisition buttons, graphs and display switches with their callbacks.
std::span<const link::Binding> AcquisitionBindings();

}  // namespace kvor::measure

#pragma once
// Recording control: the recording loop of the start-record button, its stop button, the
// file selection and the controls that set up a recording.
#include <cstdint>
#include <span>

#include "link/Context.h"

namespace kvor::recorder {

// Recorder status colours, 0xRRGGBB.
inline constexpr std::uint32_t kStatusBlue = 0x0066FF;
inline constexpr std::uint32_t kStatusRed = 0xFF0000;

inline constexpr int kMaxSamples = 32000;

// Shows a duration as days, hours, minutes and seconds in the four duration displays.
void ShowDuration(link::Context& c, std::int32_t seconds);

// Runs one whole recording and returns when it has ended.
int CC_CBTNStartRecord(link::Context& c, link::Event e);
// Ends a running recording after its current pass.
int CC_PICBTNStopRecord(link::Context& c, link::Event e);
// Chooses the recorder file.
int CC_PICBTNrecfile(link::Context& c, link::Event e);
int CC_DROPrs232mode(link::Context& c, link::Event e);
int CC_NUMsample(link::Context& c, link::Event e);
int CC_NUMinctime(link::Context& c, link::Event e);

// Dims and enables the recorder controls after the RS-232 mode.
void ShowRs232ModeDimming(link::Context& c, int mode);

std::span<const link::Binding> RecorderBindings();

}  // namespace kvor::recorder

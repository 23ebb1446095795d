// measure, video.
#include "cli/Command.h"

namespace kvor::cli {

std::span<const Command> MeasureCommands() { return {}; }

}  // namespace kvor::cli

// calib read, calib write, hwinfo.
#include "cli/Command.h"

namespace kvor::cli {

std::span<const Command> CalibCommands() { return {}; }

}  // namespace kvor::cli

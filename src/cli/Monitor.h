#pragma once
// kvor-cli monitor: every sensor in one process, each on its own sensor thread, streamed to
// an MQTT broker until SIGINT or SIGTERM.
#include <QString>
#include <span>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/Command.h"

namespace kvor::cli {

// The command's entry in --help; main runs it with RunMonitor, not with Command::run.
std::span<const Command> MonitorCommands();

// args: what follows "monitor". The exit code: kExitOk after a clean end (every message
// delivered), kExitUsage, kExitFile (the password file), kExitLink (the broker cannot be
// reached at the start, or messages were left undelivered at the end).
int RunMonitor(const Options& options, const std::vector<std::string>& args,
               const QString& programDir);

}  // namespace kvor::cli

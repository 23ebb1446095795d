#pragma once
// What a kvor-cli command works with, and the table of commands.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/Sensor.h"

namespace kvor::cli {

// The arguments after the command word(s), taken as the command asks for them.
class Args {
  public:
    explicit Args(std::vector<std::string> args) : args_(std::move(args)) {}
    // True when the flag is present (it is taken out).
    bool Flag(const std::string& name);
    // The value after the option, when present; a missing value is a usage error.
    std::optional<std::string> Value(const std::string& name);
    // The next argument that is not an option.
    std::optional<std::string> Positional();
    // Empty when every argument was taken, else a usage error naming the first one left.
    std::string Leftover() const;
    // A usage error met while taking (a value missing after an option).
    const std::string& Error() const { return error_; }

  private:
    std::vector<std::string> args_;
    std::string error_;
};

// One run of a command against one sensor.
class Run {
  public:
    Run(const Options& options, const Target& target, const QString& programDir, bool resultOnly);

    const Options& options;
    const Target target;
    // With several sensors each prints only its result line; the parent collects them.
    const bool resultOnly;

    // Opens the channel and identifies the sensor; kExitOk or the exit code (Error() says
    // why). Called by a command once its input is checked: nothing reaches the sensor
    // before that.
    int Connect();
    Sensor& sensor() { return *sensor_; }

    // Output for the user: on standard output unless only the result line is wanted.
    void Print(const std::string& text);
    // The one line that sums the run up ("ok", "serial 1234 ..."); printed last.
    std::string result;
    // A usage, file or other error before or without the sensor.
    int Fail(int code, std::string message);
    const std::string& Error() const {
        return error_.empty() && sensor_ ? sensor_->Error() : error_;
    }
    // An output path given with -o, "{target}" expanded.
    std::string OutputPath(const std::string& path) const { return ExpandTargetPath(path, target); }

  private:
    QString programDir_;
    std::optional<Sensor> sensor_;
    std::string error_;
};

// kExitOk when the command took every argument, else the usage error for the first one left.
int CheckArgs(Run& run, Args& args);

struct Command {
    const char* name;   // "params get"
    const char* usage;  // "[--from ram|eeprom] [-o FILE]"
    const char* help;   // what it does, one or more lines
    int (*run)(Run& run, Args& args);
};

// Every command, in the order --help lists them.
std::span<const Command> Commands();
// The command the words name, and how many words its name has; null when none.
const Command* FindCommand(const std::vector<std::string>& words, std::size_t& nameWords);

// The command tables of the command files.
std::span<const Command> SensorCommands();   // identify, teach, reset, baud
std::span<const Command> ParamsCommands();   // params get, params set
std::span<const Command> MeasureCommands();  // measure, video
std::span<const Command> CalibCommands();    // calib read, calib write, hwinfo

}  // namespace kvor::cli

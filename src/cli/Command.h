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
//
// With --json its output is one object on one line, the same for every command and whether
// one sensor runs or several: "target", "ok", "exit", "result" (on success) or "error", and
// the command's own fields (JsonField), among them at most one array that is streamed as it
// grows (OpenJsonArray: measure's rows).
class Run {
  public:
    Run(const Options& options, const Target& target, const QString& programDir,
        bool resultOnly = false);

    const Options& options;
    const Target target;
    // Nothing on standard output but the result line (the Python module's quiet runs).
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
    // Notes where the command's output goes (-o FILE, or "" for standard output itself),
    // before it is written. When that is the file standard output writes into (-o
    // /dev/stdout, a file a redirection opened, a pipe), the result line goes to standard
    // error, and whatever follows on standard output (the --json object) goes behind the
    // output's bytes instead of over them.
    void OutputTo(const std::string& path);
    // Prints the result line: on standard output, or on standard error when the output is
    // there (OutputTo).
    void PrintResult();
    // Before more goes to standard output: behind the bytes the output wrote into it.
    void FollowOutput();
    // A usage, file or other error before or without the sensor.
    int Fail(int code, std::string message);
    const std::string& Error() const {
        return error_.empty() && sensor_ ? sensor_->Error() : error_;
    }
    // An output path given with -o, "{target}" expanded.
    std::string OutputPath(const std::string& path) const { return ExpandTargetPath(path, target); }

    // A field of the JSON object: its name and its value as JSON text.
    void JsonField(const std::string& name, const std::string& json);
    // Starts the JSON object on standard output with the array name; its items follow with
    // Print, separated by the caller; the rest of the object follows with FinishJson.
    void OpenJsonArray(const std::string& name);
    // Ends the array OpenJsonArray started.
    void CloseJsonArray();
    // The JSON object (or its rest, after OpenJsonArray) for the run that ended with code.
    std::string FinishJson(int code) const;

  private:
    QString programDir_;
    std::optional<Sensor> sensor_;
    std::string error_;
    std::string jsonFields_;
    bool jsonOpen_ = false;
    bool jsonStarted_ = false;
    bool outputOnStdout_ = false;     // the output is standard output, or its file
    bool outputNamesStdout_ = false;  // the output is standard output's file opened by name
};

// The JSON object of a run that has no output of its own (a child that did not start).
std::string JsonFailure(const Target& target, int code, const std::string& error);

// kExitOk when the command took every argument, else the usage error for the first one left.
int CheckArgs(Run& run, Args& args);

struct Command {
    const char* name;                  // "params get"
    const char* usage;                 // "[--from ram|eeprom] [-o FILE]"
    const char* help;                  // what it does, one or more lines
    int (*run)(Run& run, Args& args);  // null: main runs it for every sensor at once (monitor)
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

/*
 * Takes a command's arguments apart, holds the output and error state of one run against one
 * sensor, and finds commands by name. A command such as measure draws its options out of Args,
 * lets CheckArgs refuse whatever is left, notes its output with OutputTo and then connects. The
 * result, the JSON fields and the array flags gather in Run until PrintResult or FinishJson turns
 * them into text.
 */
#include "cli/Command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "cli/Monitor.h"

namespace kvor::cli {

bool Args::Flag(const std::string& name) {
    const auto it = std::find(args_.begin(), args_.end(), name);
    if (it == args_.end()) return false;
    args_.erase(it);
    return true;
}

// The word after the option is taken whatever it looks like, so "--check -5:5" works, and "-o
// --count" makes "--count" the file name. Take the options before the positionals, or Positional
// would pick up an option's value.
std::optional<std::string> Args::Value(const std::string& name) {
    const auto it = std::find(args_.begin(), args_.end(), name);
    if (it == args_.end()) return std::nullopt;
    if (it + 1 == args_.end()) {
        if (error_.empty()) error_ = name + " needs a value";
        args_.erase(it);
        return std::nullopt;
    }
    std::string value = *(it + 1);
    args_.erase(it, it + 2);
    return value;
}

std::optional<std::string> Args::Positional() {
    // A dash followed by a digit counts as a negative number, not an option: "-5" is taken here,
    // "-o" is not.
    const auto it = std::find_if(args_.begin(), args_.end(), [](const std::string& a) {
        return a.empty() || a[0] != '-' || a == "-" || (a.size() > 1 && a[1] >= '0' && a[1] <= '9');
    });
    if (it == args_.end()) return std::nullopt;
    std::string value = *it;
    args_.erase(it);
    return value;
}

std::string Args::Leftover() const {
    // A missing value comes first: its option has already been erased, so the remaining words
    // would not show it.
    if (!error_.empty()) return error_;
    if (args_.empty()) return {};
    const std::string& a = args_.front();
    return (a.size() > 1 && a[0] == '-' ? "unknown option '" : "unexpected argument '") + a + "'";
}

int CheckArgs(Run& run, Args& args) {
    const std::string left = args.Leftover();
    return left.empty() ? kExitOk : run.Fail(kExitUsage, left);
}

Run::Run(const Options& o, const Target& t, const QString& programDir, bool only)
    : options(o), target(t), resultOnly(only), programDir_(programDir) {}

int Run::Connect() {
    sensor_.emplace(target, options.timeout, options.verbose, programDir_);
    return sensor_->Open();
}

void Run::Print(const std::string& text) {
    if (resultOnly) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Output writes rows straight to the descriptor, past stdio's buffer; without the flush they
    // could overtake the text printed here, such as the opening of the JSON array.
    std::fflush(stdout);
}

void Run::OutputTo(const std::string& path) {
    struct stat out {
    }, file{};
    // Device and inode tell whether both are one file, however the path is spelled. A path that
    // does not exist yet fails stat and counts as a separate file.
    outputNamesStdout_ = !path.empty() && ::fstat(STDOUT_FILENO, &out) == 0 &&
                         ::stat(path.c_str(), &file) == 0 && out.st_dev == file.st_dev &&
                         out.st_ino == file.st_ino;
    outputOnStdout_ = path.empty() || outputNamesStdout_;
}

void Run::PrintResult() {
    if (resultOnly) return;
    if (outputOnStdout_)
        std::fprintf(stderr, "%s\n", result.c_str());
    else
        Print(result + "\n");
}

void Run::FollowOutput() {
    // The output was opened anew by its name (its own offset, or appending): standard
    // output's offset in the file still stands where the output began.
    struct stat out {};
    if (!outputNamesStdout_ || ::fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return;
    std::fflush(stdout);
    ::lseek(STDOUT_FILENO, 0, SEEK_END);
}

int Run::Fail(int code, std::string message) {
    // Error() prefers this message to the sensor's own.
    error_ = std::move(message);
    return code;
}

// The value goes in as it stands, so the caller passes finished JSON: a number, "true", or text
// through JsonString.
void Run::JsonField(const std::string& name, const std::string& json) {
    jsonFields_ += ", \"" + JsonEscape(name) + "\": " + json;
}

void Run::OpenJsonArray(const std::string& name) {
    Print("{\"target\": \"" + JsonEscape(target.Name()) + "\", \"" + JsonEscape(name) + "\": [");
    // CloseJsonArray clears only the first flag; the second stays set so that FinishJson does not
    // begin a second object.
    jsonOpen_ = jsonStarted_ = true;
}

void Run::CloseJsonArray() {
    if (jsonOpen_) Print("]");
    jsonOpen_ = false;
}

std::string Run::FinishJson(int code) const {
    // After a streamed array the object has begun with its target already.
    std::string out =
        jsonStarted_ ? std::string() : "{\"target\": \"" + JsonEscape(target.Name()) + "\"";
    out += std::string(", \"ok\": ") + (code == kExitOk ? "true" : "false") +
           ", \"exit\": " + std::to_string(code);
    if (code == kExitOk)
        out += ", \"result\": \"" + JsonEscape(result) + "\"";
    else
        out += ", \"error\": \"" + JsonEscape(Error()) + "\"";
    out += jsonFields_ + "}\n";
    return out;
}

std::string JsonFailure(const Target& target, int code, const std::string& error) {
    return "{\"target\": \"" + JsonEscape(target.Name()) +
           "\", \"ok\": false, \"exit\": " + std::to_string(code) + ", \"error\": \"" +
           JsonEscape(error) + "\"}\n";
}

std::span<const Command> Commands() {
    // Built once and never changed afterwards, so the pointers FindCommand returns stay valid.
    static const std::vector<Command> all = [] {
        std::vector<Command> v;
        for (auto table : {SensorCommands(), ParamsCommands(), MeasureCommands(), CalibCommands(),
                           MonitorCommands()})
            v.insert(v.end(), table.begin(), table.end());
        return v;
    }();
    return all;
}

// A two-word name wins over a one-word match wherever it stands in the table: "params get -o x"
// gives "params get" and nameWords 2. Without a match nameWords keeps the caller's value.
const Command* FindCommand(const std::vector<std::string>& words, std::size_t& nameWords) {
    const Command* best = nullptr;
    for (const Command& c : Commands()) {
        // A name of one or two words.
        const std::string name = c.name;
        const auto space = name.find(' ');
        if (space == std::string::npos) {
            if (!words.empty() && words[0] == name && !best) {
                best = &c;
                nameWords = 1;
            }
        } else if (words.size() >= 2 && words[0] == name.substr(0, space) &&
                   words[1] == name.substr(space + 1)) {
            nameWords = 2;
            return &c;
        }
    }
    return best;
}

}  // namespace kvor::cli

// kvor-cli: configures, checks and logs K-VOR-MX sensors from scripts.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Cli.h"
#include "cli/Command.h"
#include "cli/Monitor.h"
#include "cli/Operations.h"
#include "core/Settings.h"
#include "platform/QtProgramDir.h"

#ifndef KVOR_VERSION
#define KVOR_VERSION "0"
#endif

using namespace kvor;
using namespace kvor::cli;

namespace {

// Set: a run prints nothing on standard output but its result (or error) line.
constexpr const char* kResultOnlyVariable = "KVOR_CLI_RESULT_ONLY";
// A targets file names a bench of sensors, some hundred lines.
constexpr std::size_t kMaxTargetsFileBytes = 1024 * 1024;

void PrintHelp() {
    std::printf(
        "Usage: kvor-cli [options] COMMAND [arguments]\n"
        "Configures, checks and logs K-VOR-MX laser line sensors from scripts.\n\n"
        "Sensor (without one, the connection the window's settings file MX-Scope.ini names):\n"
        "  --tcp HOST[:PORT]      the sensor over TCP (port 10001 unless given); may be repeated\n"
        "  --serial DEVICE|COMn   the sensor on a serial port; may be repeated\n"
        "  --baud N               baud rate of the serial port: 9600, 19200, 38400, 57600 or\n"
        "                         115200 (default 115200)\n"
        "  --targets FILE         sensors, one a line: 'tcp HOST[:PORT]', 'serial DEVICE [BAUD]'\n"
        "  --timeout S            seconds allowed for opening a TCP connection (default 4)\n"
        "  -j, --jobs N           sensors run at once (default 16); the others wait their turn\n"
        "Several sensors run in parallel; each prints its result line and its output, then a\n"
        "summary follows. A sensor may be named once.\n"
        "An output file (-o) for several sensors must contain {target}.\n\n"
        "Output:\n"
        "  --json                 one JSON object a sensor, on one line, for every command;\n"
        "                         before or after the command\n"
        "  -v, --verbose          every status and log line on standard error\n"
        "  -h, --help             this help; COMMAND --help: the command's own\n"
        "  --version              the program's version\n\n"
        "Commands:\n");
    for (const Command& c : Commands()) std::printf("  %s %s\n", c.name, c.usage);
    std::printf(
        "\nExit codes:\n"
        "  0  success\n"
        "  1  another failure\n"
        "  2  usage: unknown command or option, missing or malformed argument\n"
        "  3  link: the channel did not open, the sensor did not answer in time, the link went "
        "away\n"
        "  4  sensor: a wrong or error answer, another sensor family or unserved firmware, a\n"
        "     failed step on the sensor\n"
        "  5  file: an input file is unreadable or invalid, or an output file cannot be written\n"
        "  6  verify: params set --verify found a value the sensor did not keep\n"
        "  7  check: measure --check found the mean outside MIN:MAX\n"
        "  130, 143  Ctrl-C (SIGINT) or SIGTERM ended the run\n"
        "With several sensors the exit code is that of the first one that failed.\n");
}

void PrintCommandHelp(const Command& c) {
    std::printf("Usage: kvor-cli [options] %s %s\n%s\n", c.name, c.usage, c.help);
}

// The sensor the window's settings file names, when there is one: beside the program, or for
// an installed program the user's own (else the installation's).
std::vector<Target> TargetsFromSettings(const platform::ProgramFolders& folders) {
    std::string path;
    for (const QString& dir : {folders.dir, folders.installDir}) {
        const QString candidate = QDir(dir).filePath(QStringLiteral("MX-Scope.ini"));
        if (!dir.isEmpty() && QFile::exists(candidate)) {
            path = candidate.toStdString();
            break;
        }
    }
    if (path.empty()) return {};
    const auto t = TargetOfSettings(core::ReadSettingsFile(path, core::SettingsFile{}));
    return t ? std::vector<Target>{*t} : std::vector<Target>{};
}

// Set in the environment of each sensor's process when several run: the process then ends
// its standard error with one line, kChildMark and its result or error, for the parent.
constexpr const char* kChildVariable = "KVOR_CLI_CHILD";
constexpr char kChildMark = '\x1e';

int RunOne(const Options& options, const Target& target, const Command& command, Args& args,
           const QString& programDir, bool resultOnly, bool child) {
    Run run(options, target, programDir, resultOnly);
    // A signal that came before the run (while a targets file was read) ends it unstarted.
    int code = StopRequested() ? run.Fail(InterruptedExit(), "interrupted before the run")
                               : command.run(run, args);
    // Ctrl-C or SIGTERM: whatever the command got to, the run is not a success.
    if (StopSignal() != 0 && code != InterruptedExit()) {
        const std::string why = code == kExitOk ? std::string() : run.Error();
        code = run.Fail(InterruptedExit(), why.empty() ? "interrupted"
                                           : why.find("interrupted") != std::string::npos
                                               ? why
                                               : "interrupted: " + why);
    }
    // What went to standard output must have arrived (a full disk behind a redirection).
    if (options.json && !resultOnly) {
        run.FollowOutput();
        const std::string object = run.FinishJson(code);
        std::fwrite(object.data(), 1, object.size(), stdout);
    }
    // Flushed before the error line too: with 2>&1 the line comes after the JSON object
    // instead of in the middle of it.
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (code == kExitOk && !flushed)
        code = run.Fail(kExitFile,
                        std::string("cannot write standard output: ") + std::strerror(errno));
    const std::string line = Printable(code == kExitOk ? run.result : run.Error());
    if (resultOnly) {
        std::printf("%s\n", line.c_str());
    } else if (child) {
        std::fprintf(stderr, "%c%s\n", kChildMark, line.c_str());
    } else if (code != kExitOk && !line.empty()) {
        std::fprintf(stderr, "kvor-cli: %s\n", line.c_str());
    }
    return code;
}

// One sensor's process when several run.
struct Child {
    Target target;
    QProcess process;
    bool started = false;
    bool finished = false;
    int code = kExitFailure;
    std::string summary;  // its result or error line
    std::string out;      // its standard output
};

// Takes what a sensor's process left: its exit code, its summary line and its output; its
// other lines on standard error go on to ours, each with the sensor's name in front.
void Collect(Child& c) {
    // A run that did not start or did not end by itself failed, whatever its exit code.
    const bool ended = c.process.exitStatus() == QProcess::NormalExit &&
                       c.process.error() != QProcess::FailedToStart;
    c.code = ended ? c.process.exitCode() : kExitFailure;
    c.out = c.process.readAllStandardOutput().toStdString();
    const std::string err = c.process.readAllStandardError().toStdString();
    std::size_t pos = 0;
    while (pos < err.size()) {
        std::size_t end = err.find('\n', pos);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.front() == kChildMark)
            c.summary = line.substr(1);
        else if (!line.empty())
            std::fprintf(stderr, "%s: %s\n", c.target.Name().c_str(), line.c_str());
    }
    if (!ended && c.summary.empty())
        c.summary = c.process.error() == QProcess::FailedToStart
                        ? "did not start: " + c.process.errorString().toStdString()
                        : "ended abnormally: " + c.process.errorString().toStdString();
    if (c.code == kExitOk && c.summary.empty()) c.summary = "ok";
}

// Prints one sensor's outcome: its JSON object as it gave it (or one saying why there is
// none), or its line and then its output, indented.
void Report(const Options& options, const Child& c) {
    if (options.json) {
        const bool whole = c.out.size() > 2 && c.out.front() == '{' && c.out.back() == '\n' &&
                           c.out.find('\n') == c.out.size() - 1;
        const std::string object =
            whole ? c.out
                  : JsonFailure(c.target, c.code == kExitOk ? kExitFailure : c.code,
                                c.summary.empty() ? "no result" : c.summary);
        std::fputs(object.c_str(), stdout);
        return;
    }
    const std::string state = c.code == kExitOk ? "ok" : "FAILED(" + std::to_string(c.code) + ")";
    std::printf("%-24s %-10s %s\n", c.target.Name().c_str(), state.c_str(), c.summary.c_str());
    std::string out = c.out;
    if (out == c.summary + "\n") return;  // its output was its result line
    std::size_t pos = 0;
    while (pos < out.size()) {
        std::size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        std::printf("  %s\n", out.substr(pos, end - pos).c_str());
        pos = end + 1;
    }
}

// Runs the same command for every sensor, each in its own process, at most options.jobs at
// once, and sums up. Ctrl-C or SIGTERM goes on to the running processes; those not started
// yet are not started.
int RunParallel(const Options& options, const std::vector<std::string>& command) {
    std::vector<std::unique_ptr<Child>> children;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, "1");
    env.remove(kResultOnlyVariable);
    QEventLoop loop;
    std::size_t next = 0, running = 0, reported = 0;
    int exitCode = kExitOk, ok = 0;

    auto startNext = [&] {
        while (running < static_cast<std::size_t>(options.jobs) && next < children.size() &&
               !StopRequested()) {
            Child& c = *children[next++];
            QStringList args;
            if (c.target.serial)
                args << "--serial" << QString::fromStdString(c.target.Name()) << "--baud"
                     << QString::number(c.target.baud);
            else
                args << "--tcp" << QString::fromStdString(c.target.Name());
            args << "--timeout" << QString::number(options.timeout);
            if (options.json) args << "--json";
            if (options.verbose) args << "--verbose";
            for (const std::string& a : command) args << QString::fromStdString(a);
            c.process.setProcessEnvironment(env);
            c.started = true;
            ++running;
            c.process.start(QCoreApplication::applicationFilePath(), args);
        }
    };
    // Reports, in the order of the targets, every sensor whose turn has come.
    auto reportReady = [&] {
        for (; reported < children.size(); ++reported) {
            Child& c = *children[reported];
            if (!c.finished) {
                if (c.started || !StopRequested()) return;
                c.code = InterruptedExit();
                c.summary = "not started: interrupted";
            }
            if (c.code == kExitOk) ++ok;
            if (c.code != kExitOk && exitCode == kExitOk) exitCode = c.code;
            Report(options, c);
            std::fflush(stdout);
        }
    };
    auto finished = [&](Child& c) {
        if (c.finished) return;
        c.finished = true;
        --running;
        Collect(c);
        startNext();
        reportReady();
        if (reported == children.size()) loop.quit();
    };
    for (const Target& t : options.targets) {
        auto child = std::make_unique<Child>();
        child->target = t;
        Child* c = child.get();
        QObject::connect(&c->process, &QProcess::finished, &loop, [&finished, c] { finished(*c); });
        QObject::connect(&c->process, &QProcess::errorOccurred, &loop,
                         [&finished, c](QProcess::ProcessError e) {
                             if (e == QProcess::FailedToStart) finished(*c);
                         });
        children.push_back(std::move(child));
    }
    const int stopHook = AddStopHook([&] {
        // Passed on as it came; the processes end their runs and report.
        const int signal = StopSignal() != 0 ? StopSignal() : SIGTERM;
        for (auto& c : children)
            if (c->started && !c->finished && c->process.processId() > 0)
                ::kill(static_cast<pid_t>(c->process.processId()), signal);
        reportReady();
        if (reported == children.size()) loop.quit();
    });
    startNext();
    if (reported < children.size()) loop.exec();
    RemoveStopHook(stopHook);
    const int failed = static_cast<int>(children.size()) - ok;
    const std::string summary = std::to_string(children.size()) +
                                " sensors: " + std::to_string(ok) + " ok, " +
                                std::to_string(failed) + " failed";
    // With --json standard output holds only the sensors' objects.
    if (options.json)
        std::fprintf(stderr, "%s\n", summary.c_str());
    else
        std::printf("%s\n", summary.c_str());
    return StopSignal() != 0 ? InterruptedExit() : exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Numbers read and written with '.' whatever the user's locale: scripts parse them.
    std::setlocale(LC_NUMERIC, "C");
    // Ctrl-C and SIGTERM: StopRequested at once (a blocking open ends), the stop hook in the
    // event loop (a waiting exchange or connect ends, several sensors get the signal).
    const int stopFd = InstallStopSignals();
    std::optional<QSocketNotifier> stopNotifier;
    if (stopFd >= 0) {
        stopNotifier.emplace(stopFd, QSocketNotifier::Read);
        QObject::connect(&*stopNotifier, &QSocketNotifier::activated, [stopFd] {
            char bytes[16];
            while (::read(stopFd, bytes, sizeof bytes) > 0) {
            }
            RequestStop();
        });
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = ParseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "kvor-cli: %s\nTry kvor-cli --help.\n", error.c_str());
        return kExitUsage;
    }
    Options o = *options;
    if (o.version) {
        std::printf("kvor-cli %s\n", KVOR_VERSION);
        return kExitOk;
    }
    if (o.command.empty()) {
        if (o.help) {
            PrintHelp();
            return kExitOk;
        }
        std::fprintf(stderr, "kvor-cli: no command given\nTry kvor-cli --help.\n");
        return kExitUsage;
    }
    std::size_t nameWords = 0;
    const Command* command = FindCommand(o.command, nameWords);
    if (command == nullptr) {
        // "params --help": the help of each params command.
        const bool helpAsked =
            o.help || (o.command.size() > 1 && (o.command[1] == "--help" || o.command[1] == "-h"));
        if (helpAsked) {
            bool shown = false;
            for (const Command& c : Commands()) {
                if (std::string_view(c.name).substr(0, o.command[0].size() + 1) !=
                    o.command[0] + " ")
                    continue;
                if (shown) std::printf("\n");
                PrintCommandHelp(c);
                shown = true;
            }
            if (shown) return kExitOk;
        }
        std::string name = o.command[0];
        if (o.command.size() > 1 && (name == "params" || name == "calib"))
            name += " " + o.command[1];
        std::fprintf(stderr, "kvor-cli: unknown command '%s'\nTry kvor-cli --help.\n",
                     Printable(name).c_str());
        return kExitUsage;
    }
    std::vector<std::string> rest(o.command.begin() + static_cast<std::ptrdiff_t>(nameWords),
                                  o.command.end());
    // --json also after the command.
    for (auto it = std::find(rest.begin(), rest.end(), "--json"); it != rest.end();
         it = std::find(rest.begin(), rest.end(), "--json")) {
        o.json = true;
        rest.erase(it);
    }
    if (o.help || std::find(rest.begin(), rest.end(), "--help") != rest.end() ||
        std::find(rest.begin(), rest.end(), "-h") != rest.end()) {
        PrintCommandHelp(*command);
        return kExitOk;
    }

    // Where the window keeps its settings file and the COMn links.
    const platform::ProgramFolders folders = platform::LocateProgramFolders();
    const QString programDir = folders.dir;
    if (!o.targetsFile.empty()) {
        std::string text, why;
        if (!ReadSmallFile(o.targetsFile, kMaxTargetsFileBytes, text, why)) {
            std::fprintf(stderr, "kvor-cli: cannot read the targets file %s: %s\n",
                         Printable(o.targetsFile).c_str(), why.c_str());
            return StopSignal() != 0 ? InterruptedExit() : kExitFile;
        }
        const auto targets = ParseTargetsFile(text, o.baud.value_or(115200), error);
        if (!targets) {
            std::fprintf(stderr, "kvor-cli: targets file %s: %s\n",
                         Printable(o.targetsFile).c_str(), error.c_str());
            return kExitFile;
        }
        o.targets.insert(o.targets.end(), targets->begin(), targets->end());
    }
    if (o.targets.empty()) o.targets = TargetsFromSettings(folders);
    if (o.targets.empty()) {
        std::fprintf(stderr,
                     "kvor-cli: no sensor given (--tcp, --serial or --targets) and no settings "
                     "file MX-Scope.ini\n");
        return kExitUsage;
    }
    if (const std::string twice = DuplicateTargets(o.targets); !twice.empty()) {
        std::fprintf(stderr, "kvor-cli: %s\n", twice.c_str());
        return kExitUsage;
    }
    if (command->run == nullptr) {
        // Every sensor in this process, each on its own thread.
        const int code = RunMonitor(o, rest, programDir);
        std::fflush(stdout);
        return code;
    }
    if (o.targets.size() > 1) {
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == "-o" && i + 1 < rest.size() &&
                rest[i + 1].find("{target}") == std::string::npos) {
                std::fprintf(stderr,
                             "kvor-cli: with several sensors the output file must contain "
                             "{target}\n");
                return kExitUsage;
            }
        }
        std::vector<std::string> command(
            o.command.begin(), o.command.begin() + static_cast<std::ptrdiff_t>(nameWords));
        command.insert(command.end(), rest.begin(), rest.end());
        const int code = RunParallel(o, command);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "kvor-cli: cannot write standard output: %s\n",
                         std::strerror(errno));
            return code == kExitOk ? kExitFile : code;
        }
        return code;
    }
    Args commandArgs(rest);
    const bool resultOnly = qEnvironmentVariableIsSet(kResultOnlyVariable);
    const bool child = qEnvironmentVariableIsSet(kChildVariable);
    return RunOne(o, o.targets.front(), *command, commandArgs, programDir, resultOnly, child);
}

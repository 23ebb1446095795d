// kvor-cli: configures, checks and logs K-VOR-MX sensors from scripts.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/Command.h"
#include "cli/Operations.h"
#include "core/Settings.h"
#include "platform/QtProgramDir.h"
#include "platform/QtTerminationNotifier.h"

#ifndef KVOR_VERSION
#define KVOR_VERSION "0"
#endif

using namespace kvor;
using namespace kvor::cli;

namespace {

constexpr const char* kResultOnlyVariable = "KVOR_CLI_RESULT_ONLY";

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
        "Several sensors run in parallel; each prints one result line, then a summary follows.\n"
        "An output file (-o) for several sensors must contain {target}.\n\n"
        "Output:\n"
        "  --json                 JSON for identify, params and the summary\n"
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

int RunOne(const Options& options, const Target& target, const Command& command, Args& args,
           const QString& programDir, bool resultOnly) {
    Run run(options, target, programDir, resultOnly);
    int code = command.run(run, args);
    // What went to standard output must have arrived (a full disk behind a redirection).
    if (code == kExitOk && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        code = run.Fail(kExitFile,
                        std::string("cannot write standard output: ") + std::strerror(errno));
    if (resultOnly) {
        std::printf("%s\n", (code == kExitOk ? run.result : run.Error()).c_str());
    } else if (code != kExitOk && !run.Error().empty()) {
        std::fprintf(stderr, "kvor-cli: %s\n", run.Error().c_str());
    }
    return code;
}

// Runs the same command for every sensor at once, each in its own process, and sums up.
int RunParallel(const Options& options, const std::vector<std::string>& args,
                std::size_t commandAt) {
    struct Child {
        Target target;
        QProcess process;
    };
    std::vector<std::unique_ptr<Child>> children;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(kResultOnlyVariable, "1");
    for (const Target& t : options.targets) {
        auto child = std::make_unique<Child>();
        child->target = t;
        QStringList childArgs;
        if (t.serial) {
            childArgs << "--serial" << QString::fromStdString(t.Name()) << "--baud"
                      << QString::number(t.baud);
        } else {
            childArgs << "--tcp" << QString::fromStdString(t.Name());
        }
        childArgs << "--timeout" << QString::number(options.timeout);
        for (std::size_t i = commandAt; i < args.size(); ++i)
            childArgs << QString::fromStdString(args[i]);
        child->process.setProcessEnvironment(env);
        child->process.start(QCoreApplication::applicationFilePath(), childArgs);
        children.push_back(std::move(child));
    }
    int exitCode = kExitOk;
    int ok = 0;
    std::string json = "{\"targets\": [";
    for (std::size_t i = 0; i < children.size(); ++i) {
        Child& c = *children[i];
        // A run that did not start or did not end by itself failed, whatever its exit code.
        const bool ended =
            c.process.waitForFinished(-1) && c.process.exitStatus() == QProcess::NormalExit;
        const int code = ended ? c.process.exitCode() : kExitFailure;
        QString out = QString::fromUtf8(c.process.readAllStandardOutput()).trimmed();
        if (out.isEmpty()) out = QString::fromUtf8(c.process.readAllStandardError()).trimmed();
        if (!ended && out.isEmpty()) out = c.process.errorString();
        const std::string line = out.section('\n', -1).toStdString();
        if (code == kExitOk) ++ok;
        if (code != kExitOk && exitCode == kExitOk) exitCode = code;
        if (options.json) {
            json += std::string(i ? ", " : "") + "{\"target\": \"" + JsonEscape(c.target.Name()) +
                    "\", \"exit\": " + std::to_string(code) + ", \"" +
                    (code == kExitOk ? "result" : "error") + "\": \"" + JsonEscape(line) + "\"}";
        } else {
            std::printf("%-24s %-10s %s\n", c.target.Name().c_str(),
                        code == kExitOk ? "ok" : ("FAILED(" + std::to_string(code) + ")").c_str(),
                        line.c_str());
        }
    }
    const int failed = static_cast<int>(children.size()) - ok;
    if (options.json) {
        json += "], \"ok\": " + std::to_string(ok) + ", \"failed\": " + std::to_string(failed) +
                ", \"exit\": " + std::to_string(exitCode) + "}\n";
        std::fputs(json.c_str(), stdout);
    } else {
        std::printf("%zu sensors: %d ok, %d failed\n", children.size(), ok, failed);
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Numbers read and written with '.' whatever the user's locale: scripts parse them.
    std::setlocale(LC_NUMERIC, "C");
    platform::QtTerminationNotifier termination;
    QObject::connect(&termination, &platform::QtTerminationNotifier::terminationRequested,
                     [] { RequestStop(); });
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
        std::string name = o.command[0];
        if (o.command.size() > 1 && (name == "params" || name == "calib"))
            name += " " + o.command[1];
        std::fprintf(stderr, "kvor-cli: unknown command '%s'\nTry kvor-cli --help.\n",
                     name.c_str());
        return kExitUsage;
    }
    std::vector<std::string> rest(o.command.begin() + static_cast<std::ptrdiff_t>(nameWords),
                                  o.command.end());
    if (o.help || std::find(rest.begin(), rest.end(), "--help") != rest.end() ||
        std::find(rest.begin(), rest.end(), "-h") != rest.end()) {
        PrintCommandHelp(*command);
        return kExitOk;
    }

    // Where the window keeps its settings file and the COMn links.
    const platform::ProgramFolders folders = platform::LocateProgramFolders();
    const QString programDir = folders.dir;
    if (!o.targetsFile.empty()) {
        QFile f(QString::fromStdString(o.targetsFile));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "kvor-cli: cannot read the targets file %s: %s\n",
                         o.targetsFile.c_str(), f.errorString().toLocal8Bit().constData());
            return kExitFile;
        }
        const auto targets =
            ParseTargetsFile(f.readAll().toStdString(), o.baud.value_or(115200), error);
        if (!targets) {
            std::fprintf(stderr, "kvor-cli: targets file %s: %s\n", o.targetsFile.c_str(),
                         error.c_str());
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
        const std::size_t commandAt = args.size() - o.command.size();
        const int code = RunParallel(o, args, commandAt);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "kvor-cli: cannot write standard output: %s\n",
                         std::strerror(errno));
            return code == kExitOk ? kExitFile : code;
        }
        return code;
    }
    Args commandArgs(rest);
    const bool resultOnly = qEnvironmentVariableIsSet(kResultOnlyVariable);
    return RunOne(o, o.targets.front(), *command, commandArgs, programDir, resultOnly);
}

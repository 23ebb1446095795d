#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "app/Application.h"
#include "platform/QtProgramDir.h"

namespace {

void NameProgram() {
    QCoreApplication::setApplicationName(QStringLiteral("kvor-mx-scope"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KVOR_VERSION));
}

QCommandLineOption SettingsDirOption() {
    return {QStringLiteral("settings-dir"),
            QStringLiteral("Folder of the settings file MX-Scope.ini, the recorder file and the "
                           "COMn links (default: the program's folder, or the per-user folder "
                           "when that cannot be written)."),
            QStringLiteral("folder")};
}

void DescribeOptions(QCommandLineParser& options) {
    options.setApplicationDescription(QStringLiteral(
        "Configures and monitors K-VOR-MX laser line sensors over RS-232 or TCP/IP."));
    options.addHelpOption();
    options.addVersionOption();
    options.addOption(SettingsDirOption());
    options.addOption({QStringLiteral("open"),
                       QStringLiteral("Opens a recording (recorder file, kvor-cli measure CSV or "
                                      "JSONL, roll-history CSV) in a viewer at start."),
                       QStringLiteral("file")});
}

// --help and --version need no display: they are answered before the window system is
// reached. Options of the window system (-platform, -style, ...) are only known later, so
// they do not count as errors here.
void AnswerHelpOrVersion(int argc, char* argv[]) {
    QCoreApplication core(argc, argv);
    NameProgram();
    QCommandLineParser options;
    DescribeOptions(options);
    options.parse(QCoreApplication::arguments());
    if (options.isSet(QStringLiteral("version"))) options.showVersion();        // exits
    if (options.isSet(QStringLiteral("help"))) options.showHelp(EXIT_SUCCESS);  // exits
    if (options.isSet(QStringLiteral("help-all"))) options.process(core);       // exits
}

// Qt ends the program with an abort when no window system can be reached. Until the
// application object stands, its messages are held back: a failure prints one line that says
// what to do and exits with 1; otherwise the held messages are shown as usual.
QtMessageHandler heldHandler = nullptr;
QList<std::tuple<QtMsgType, QString>>* heldMessages = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        heldMessages->append({type, message});
        return;
    }
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty() && wayland.isEmpty())
        std::fprintf(stderr,
                     "kvor-mx-scope: no display (DISPLAY is not set); start it from a desktop "
                     "session, or under a virtual display: xvfb-run -a kvor-mx-scope\n");
    else
        std::fprintf(stderr,
                     "kvor-mx-scope: cannot open the display (DISPLAY=%s, WAYLAND_DISPLAY=%s, "
                     "QT_QPA_PLATFORM=%s); start it from a desktop session, or under a virtual "
                     "display: xvfb-run -a kvor-mx-scope\n",
                     display.constData(), wayland.constData(),
                     qgetenv("QT_QPA_PLATFORM").constData());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char* argv[]) {
    AnswerHelpOrVersion(argc, argv);

    QList<std::tuple<QtMsgType, QString>> held;
    heldMessages = &held;
    heldHandler = qInstallMessageHandler(HoldMessage);
    QApplication qt(argc, argv);
    qInstallMessageHandler(heldHandler);
    for (const auto& [type, message] : held) {
        if (heldHandler)
            heldHandler(type, QMessageLogContext(), message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(message));
    }
    heldMessages = nullptr;

    NameProgram();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kvor-mx-scope.svg")));

    QCommandLineParser options;
    DescribeOptions(options);
    options.process(qt);  // an unknown option ends here with a message

    kvor::platform::ProgramFolders folders;
    const QString settingsDir = options.value(QStringLiteral("settings-dir"));
    if (options.isSet(QStringLiteral("settings-dir"))) {
        folders.dir = QDir(settingsDir).absolutePath();
        if (!QDir().mkpath(folders.dir)) {
            qCritical("Cannot create the settings folder %s", qPrintable(folders.dir));
            return 2;
        }
    } else {
        // Installed, the per-user folder, starting from the installation's settings file.
        folders = kvor::platform::LocateProgramFolders();
    }
    kvor::app::Application application(folders);
    if (options.isSet(QStringLiteral("open"))) {
        const QString recording = options.value(QStringLiteral("open"));
        QTimer::singleShot(0, &application.Window(),
                           [&application, recording] { application.Window().OpenRecording(recording); });
    }
    return application.Run();
}

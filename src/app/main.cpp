#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>

#include "app/Application.h"
#include "platform/QtProgramDir.h"

int main(int argc, char* argv[]) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvor-mx-scope"));
    QApplication::setApplicationVersion(QStringLiteral(KVOR_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kvor-mx-scope.svg")));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "Configures and monitors K-VOR-MX laser line sensors over RS-232 or TCP/IP."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption settingsDir(
        QStringLiteral("settings-dir"),
        QStringLiteral("Folder of the settings file MX-Scope.ini, the recorder file and the COMn "
                       "links (default: the program's folder, or the per-user folder when that "
                       "cannot be written)."),
        QStringLiteral("folder"));
    options.addOption(settingsDir);
    options.process(qt);  // --help and --version print and end here

    QString dir = kvor::platform::ProgramDirectory();
    if (options.isSet(settingsDir)) {
        dir = QDir(options.value(settingsDir)).absolutePath();
        if (!QDir().mkpath(dir)) {
            qCritical("Cannot create the settings folder %s", qPrintable(dir));
            return 2;
        }
    }
    kvor::app::Application application(dir);
    return application.Run();
}

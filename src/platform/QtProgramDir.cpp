#include "platform/QtProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kvor::platform {

namespace {
// The system's program folders hold programs only (/usr stays read-only, and a package's files
// are its own): root, who may write there, keeps the settings per user as everybody does.
bool SystemFolder(const QString& dir) {
    const QString clean = QDir::cleanPath(dir);
    return clean == QLatin1String("/bin") || clean == QLatin1String("/sbin") ||
           clean == QLatin1String("/usr") || clean.startsWith(QLatin1String("/usr/"));
}
}  // namespace

ProgramFolders ChooseProgramFolders(const QString& exeDir, const QString& userDir,
                                    const std::function<bool(const QString&)>& writable) {
    if (!SystemFolder(exeDir) && writable(exeDir)) return {exeDir, {}};
    return {userDir, exeDir};
}

ProgramFolders LocateProgramFolders() {
    // One per-user folder for every program of the package (the window, kvor-cli), whatever
    // the running program is called.
    const QString userDir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/kvor-mx-scope");
    ProgramFolders f =
        ChooseProgramFolders(QCoreApplication::applicationDirPath(), userDir,
                             [](const QString& dir) { return QFileInfo(dir).isWritable(); });
    if (!f.installDir.isEmpty()) QDir().mkpath(f.dir);
    return f;
}

QString ProgramDirectory() { return LocateProgramFolders().dir; }

}  // namespace kvor::platform

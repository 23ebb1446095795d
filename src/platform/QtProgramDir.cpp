#include "platform/QtProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kvor::platform {

ProgramFolders ChooseProgramFolders(const QString& exeDir, const QString& userDir,
                                    const std::function<bool(const QString&)>& writable) {
    if (writable(exeDir)) return {exeDir, {}};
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

/*
 * Chooses the folder for the program's files; the application object must exist and be named
 * first, since the per-user path contains that name.
 */
#include "app/platform/QtProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kvor::app::platform {

QString ProgramDirectory() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (QFileInfo(exeDir).isWritable()) return exeDir;
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(user);
    return user;
}

}  // namespace kvor::app::platform

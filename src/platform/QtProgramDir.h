#pragma once
#include <QString>
#include <functional>

namespace kvor::platform {

// Where the settings file, the default recorder file and the COMn links live (`dir`): the
// executable's directory when it is writable and not one of the system's program folders
// (/usr/..., /bin, /sbin) (a portable installation), else the per-user configuration
// directory (an installed package). In the second case `installDir` is the
// executable's directory: its settings file, when there is one, is where a user without a
// settings file of their own starts from.
struct ProgramFolders {
    QString dir;
    QString installDir;  // empty when `dir` is the executable's directory
};

// The choice itself; `writable` tells whether a directory may be written.
ProgramFolders ChooseProgramFolders(const QString& exeDir, const QString& userDir,
                                    const std::function<bool(const QString&)>& writable);
// The folders of this program, the per-user directory created when it is chosen.
ProgramFolders LocateProgramFolders();
QString ProgramDirectory();

}  // namespace kvor::platform

#pragma once
#include <QString>

namespace kvor::app::platform {

// Where the settings file, the default recorder file and the COMn links live: the
// executable's directory when it is writable (a portable installation), else the per-user
// configuration directory (an installed package), created when missing.
QString ProgramDirectory();

}  // namespace kvor::app::platform

#pragma once
// The application settings file "MX-Scope.ini" in the program directory: how the tool
// connects, the last server addresses, the main window's placement and which of five
// displays are shown. Read once at start-up, written when the window closes and when the
// user accepts the connection settings.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Ini.h"

namespace kvor::core {

struct SettingsFile {
    std::uint16_t commType = 0, comPort = 1, baudIndex = 4;
    std::string ipAddress;                   // at most 259 characters
    std::string portNumberText = "10001";    // at most 259 characters
    std::vector<std::string> ipHistory;      // most recent first; at most 10 are written
    std::optional<bool> maximised;           // "Panel max" found: value == 1
    std::optional<int> x, y, width, height;  // on reading: see the rules below
    std::optional<bool> showMval, showMax, showMin, showTemp, showReset;
    // Beyond the COM port number: the serial device chosen by name (empty: the number's
    // device), and whether a lost link is retried on its own ("AUTO RECONNECT" = 1).
    std::string serialDevice;
    bool autoReconnect = false;
};

// Reads the settings file. Connection items that are missing or out of range keep the
// values of `start`; a file that cannot be read gives the defaults. Never throws.
SettingsFile ReadSettingsFile(const std::string& path, const SettingsFile& start);
// Writes every item in its order; false when the file could not be written (old file kept).
bool WriteSettingsFile(const std::string& path, const SettingsFile& values);

// The same rules on an INI object already read, and the object that would be written.
// Window placement is set only when "Panel max" is found (x/y and width/height each only
// as a pair); the history starts empty and takes the entries found, in the file's order.
SettingsFile SettingsFromIni(const IniFile& ini, const SettingsFile& start);
IniFile SettingsToIni(const SettingsFile& values);

// How the start-up found the settings file.
enum class SettingsOrigin {
    kRead,      // read from `used`
    kMissing,   // no file: the defaults
    kUnusable,  // a file that cannot be used (unreadable, too large, nothing of the tool's
                // in it): the defaults; the file is kept as `keptAs` when that was possible
};

struct SettingsStart {
    SettingsFile values;
    SettingsOrigin origin = SettingsOrigin::kMissing;
    std::string used;          // the file the values come from, or the one that was unusable
    std::string keptAs;        // where an unusable file now is; empty when it could not be moved
    int staleTemporaries = 0;  // temporaries of killed writes that were removed
    // False when the file at the settings path must not be replaced at close: it is
    // unusable and could not be kept aside.
    bool mayWrite = true;
    // The lines for the connection log: which file is used, or what became of it.
    std::vector<std::string> log;
};

// The start-up read of the settings at `path`, the per-user file. When it does not exist
// and `installed` names another file (the program folder's settings of an installation
// whose folder is read-only), that file is read instead; it is never changed. An unusable
// file at `path` is renamed to `path` + ".bad" so that the write at close cannot overwrite
// it. Temporaries left by killed writes of `path` are removed first.
SettingsStart LoadSettings(const std::string& path, const std::string& installed,
                           const SettingsFile& start);

// History entries the file carries at most.
inline constexpr std::size_t kSettingsHistoryMax = 10;

}  // namespace kvor::core

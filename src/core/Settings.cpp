/*
 * Converts the settings INI file to a SettingsFile and back, and decides at start-up which file is
 * read and whether it may be overwritten later. LoadSettings picks the per-user or the installed
 * file and has ReadInto read and judge it; an unusable per-user file goes through KeepAside, whose
 * result decides whether writing is allowed. SettingsFromIni fills the structure section by
 * section, and SettingsToIni writes the same tags, so a tag written out by hand in both must
 * change in both. ReadSettingsFile and WriteSettingsFile do the plain read and write, without the
 * log or the keeping aside.
 */
#include "core/Settings.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <new>
#include <system_error>

#include "core/ConnectionState.h"

namespace kvor::core {

namespace {

using core::IniFile;
using core::kIniFound;

constexpr const char* kConnection = "CONNECTION";
constexpr const char* kAddresses = "IP ADDRESSES";
constexpr const char* kApplication = "APPLICATION";

// Text items are read into buffers of these sizes.
constexpr std::size_t kAddressBuffer = kPathTextMax + 1;
constexpr std::size_t kHistoryBuffer = 1024;

// The connection numbers with the values a reader accepts.
struct NumberItem {
    const char* tag;
    std::uint16_t SettingsFile::*field;
    long min;
    long max;
};
constexpr NumberItem kConnectionNumbers[] = {
    {"COMM TYPE", &SettingsFile::commType, 0, 1},
    {"RS232 PORT", &SettingsFile::comPort, 1, 255},
    {"RS232 BAUDRATE", &SettingsFile::baudIndex, 0, 4},
};

// The five displays, in the order they are written.
struct ShowItem {
    const char* tag;
    std::optional<bool> SettingsFile::*field;
};
constexpr ShowItem kShowItems[] = {
    {"Show Mval", &SettingsFile::showMval},   {"Show Max", &SettingsFile::showMax},
    {"Show Min", &SettingsFile::showMin},     {"Show C-Temp", &SettingsFile::showTemp},
    {"Show Reset", &SettingsFile::showReset},
};

std::string HistoryTag(std::size_t k) { return "IP ADDR " + std::to_string(k); }

// An item that is missing and one that GetInt rejects look the same to callers: both give nullopt.
std::optional<long> GetNumber(const IniFile& ini, const char* section, const char* tag) {
    long value = 0;
    if (ini.GetInt(section, tag, value) != kIniFound) return std::nullopt;
    return value;
}

// Window coordinates are ints; a value beyond them counts as not found.
std::optional<int> GetCoordinate(const IniFile& ini, const char* tag) {
    const auto value = GetNumber(ini, kApplication, tag);
    // The check matters where long is wider than int; without it the cast could turn a huge number
    // into a plausible position.
    if (!value || *value < INT_MIN || *value > INT_MAX) return std::nullopt;
    return static_cast<int>(*value);
}

void ReadConnection(const IniFile& ini, SettingsFile& s) {
    for (const NumberItem& item : kConnectionNumbers) {
        const auto value = GetNumber(ini, kConnection, item.tag);
        // A rejected value leaves the field alone, so what the caller put there stays: with COM
        // port 3 preset, "RS232 PORT" = 256 still gives 3. The range check also keeps the cast to
        // 16 bits from wrapping.
        if (value && *value >= item.min && *value <= item.max) {
            s.*item.field = static_cast<std::uint16_t>(*value);
        }
    }
    ini.GetString(kConnection, "IP ADDRESS", s.ipAddress, kAddressBuffer);
    ini.GetString(kConnection, "PORT NUMBER", s.portNumberText, kAddressBuffer);
    ini.GetString(kConnection, "RS232 DEVICE", s.serialDevice, kAddressBuffer);
    // Exactly 1 switches this on; a missing item, 0 or 2 leaves it off.
    s.autoReconnect = GetNumber(ini, kConnection, "AUTO RECONNECT").value_or(0) == 1;
}

void ReadHistory(const IniFile& ini, SettingsFile& s) {
    // The count in the file is not relied on: 500 is cut to 10, and a missing, zero or negative
    // count means the loop below does not run.
    const long n = std::min<long>(GetNumber(ini, kAddresses, "LIST ITEMS").value_or(0),
                                  static_cast<long>(kSettingsHistoryMax));
    for (long k = 1; k <= n; ++k) {
        std::string entry;
        // A missing entry is skipped and later ones move up: with "LIST ITEMS" = 3 and no "IP ADDR
        // 2", the history holds entries 1 and 3.
        if (ini.GetString(kAddresses, HistoryTag(k), entry, kHistoryBuffer) == kIniFound) {
            s.ipHistory.push_back(std::move(entry));
        }
    }
}

void ReadWindow(const IniFile& ini, SettingsFile& s) {
    const auto max = GetNumber(ini, kApplication, "Panel max");
    if (max) {
        s.maximised = *max == 1;
        // For a maximised window the stored position and size are not read, so those fields stay
        // unset.
        if (!*s.maximised) {
            const auto x = GetCoordinate(ini, "Panel pos. x");
            const auto y = GetCoordinate(ini, "Panel pos. y");
            if (x && y) {
                s.x = x;
                s.y = y;
            }
            const auto w = GetCoordinate(ini, "Panel width");
            const auto h = GetCoordinate(ini, "Panel height");
            if (w && h) {
                s.width = w;
                s.height = h;
            }
        }
    }
    for (const ShowItem& item : kShowItems) {
        // Unlike "Panel max", where just 1 counts, any non-zero number means shown here. A missing
        // item leaves the field unset, which is different from hidden.
        if (const auto value = GetNumber(ini, kApplication, item.tag)) s.*item.field = *value != 0;
    }
}

// Leaves room for the terminating zero of the reader's buffer: a history entry with its 1024-byte
// buffer keeps at most 1023 bytes. The count is in bytes, not in characters.
std::string Cut(const std::string& text, std::size_t bufferSize) {
    return text.substr(0, bufferSize - 1);
}

// Texts of the connection log at start-up.
constexpr const char* kLogUsed = "Settings: ";
// Opens a bracket that LoadSettings closes after adding the path.
constexpr const char* kLogInstalled = " (the program folder's; saved to ";
constexpr const char* kLogMissing = "Settings: none yet, defaults used; saved to ";
constexpr const char* kLogUnusable = "Settings file unusable (";
constexpr const char* kLogKeptAs = "), kept as ";
constexpr const char* kLogLeft = "), left as it is: ";
constexpr const char* kLogTemporaries = "Settings: left-over temporary files removed: ";

// A file that holds none of the three sections but has more than blanks in it is not one
// of the tool's settings files; writing over it at close would lose it.
bool HoldsNoSettings(const IniFile& ini, const std::string& path) {
    if (ini.HasSection(kConnection) || ini.HasSection(kAddresses) || ini.HasSection(kApplication))
        return false;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A file of zero bytes counts as usable, and so does one whose size cannot be found.
    return !ec && size > 0;
}

// Reads one file into `out`; the reason it cannot be used, or nullptr.
const char* ReadInto(const std::string& path, const SettingsFile& start, SettingsFile& out) {
    // `out` is assigned only after every check has passed, so a returned reason means it is
    // unchanged. The returned texts are literals and need no freeing.
    try {
        IniFile ini;
        const int read = ini.ReadFromFile(path);
        if (read == core::kIniTooLarge) return "too large";
        if (read < 0) return "cannot be read";
        if (HoldsNoSettings(ini, path)) return "no settings in it";
        out = SettingsFromIni(ini, start);
        return nullptr;
    } catch (const std::bad_alloc&) {
        return "out of memory";
    }
}

// Moves an unusable file aside to "<path>.bad" (or ".bad2", ... when that is taken, so an
// earlier one is not lost). The new path, or empty when it could not be moved.
std::string KeepAside(const std::string& path) {
    std::error_code ec;
    // Directories and dangling links are not moved; the empty result then makes LoadSettings
    // forbid the write.
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    for (int k = 1; k <= 100; ++k) {
        const std::string bad = path + ".bad" + (k == 1 ? std::string() : std::to_string(k));
        // Looks at the name itself without following links, so a dangling link also counts as
        // taken. The test is needed because rename can replace an existing target.
        if (std::filesystem::exists(std::filesystem::symlink_status(bad, ec))) continue;
        // "No such file" is the wanted answer here. Any other error leaves open whether the name
        // is taken, so nothing is renamed.
        if (ec && ec != std::errc::no_such_file_or_directory) return {};
        std::filesystem::rename(path, bad, ec);
        return ec ? std::string() : bad;
    }
    return {};
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // A dangling link at the path counts as existing, so LoadSettings does not turn to the
    // installed file in that case.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

SettingsStart LoadSettings(const std::string& path, const std::string& installed,
                           const SettingsFile& start) {
    SettingsStart r;
    r.values = SettingsFile{};
    r.staleTemporaries = core::RemoveStaleIniTemporaries(path);
    if (r.staleTemporaries > 0)
        r.log.push_back(kLogTemporaries + std::to_string(r.staleTemporaries));

    // Both tests on `installed` keep `used` at the per-user path when there is no real
    // alternative.
    const bool fromInstalled = !Exists(path) && !installed.empty() && installed != path;
    r.used = fromInstalled ? installed : path;
    if (!Exists(r.used)) {
        r.origin = SettingsOrigin::kMissing;
        r.log.push_back(kLogMissing + path);
        return r;
    }
    SettingsFile values;
    // Reads into a local, so that on failure r.values keeps the plain defaults; `start` plays no
    // part in them.
    if (const char* reason = ReadInto(r.used, start, values)) {
        r.origin = SettingsOrigin::kUnusable;
        if (!fromInstalled) r.keptAs = KeepAside(path);
        // An unusable installed file does not block writing, because the write goes to `path`,
        // where nothing was found.
        r.mayWrite = fromInstalled || !r.keptAs.empty();
        r.log.push_back(kLogUnusable + std::string(reason) +
                        (r.keptAs.empty() ? kLogLeft + r.used : kLogKeptAs + r.keptAs));
        return r;
    }
    r.origin = SettingsOrigin::kRead;
    r.values = std::move(values);
    r.log.push_back(kLogUsed + r.used + (fromInstalled ? kLogInstalled + path + ")" : ""));
    return r;
}

SettingsFile SettingsFromIni(const IniFile& ini, const SettingsFile& start) {
    SettingsFile s;
    // These must be copied before ReadConnection, which overwrites only items with accepted
    // values. No other field is taken from `start`.
    s.commType = start.commType;
    s.comPort = start.comPort;
    s.baudIndex = start.baudIndex;
    ReadConnection(ini, s);
    ReadHistory(ini, s);
    ReadWindow(ini, s);
    return s;
}

IniFile SettingsToIni(const SettingsFile& v) {
    IniFile ini;
    for (const NumberItem& item : kConnectionNumbers)
        ini.PutInt(kConnection, item.tag, v.*item.field);
    ini.PutString(kConnection, "IP ADDRESS", Cut(v.ipAddress, kAddressBuffer));
    ini.PutString(kConnection, "PORT NUMBER", Cut(v.portNumberText, kAddressBuffer));
    ini.PutString(kConnection, "RS232 DEVICE", Cut(v.serialDevice, kAddressBuffer));
    ini.PutInt(kConnection, "AUTO RECONNECT", v.autoReconnect ? 1 : 0);

    // The stored count is the capped one, so it matches the entries that follow: a history of 12
    // gives "LIST ITEMS" = 10 and "IP ADDR 1" to "IP ADDR 10", taken from indices 0 to 9.
    const std::size_t n = std::min(v.ipHistory.size(), kSettingsHistoryMax);
    ini.PutInt(kAddresses, "LIST ITEMS", static_cast<long>(n));
    for (std::size_t k = 1; k <= n; ++k) {
        ini.PutString(kAddresses, HistoryTag(k), Cut(v.ipHistory[k - 1], kHistoryBuffer));
    }

    // The file has no form for "unset": empty fields are written as 0 and read back as set values,
    // for example a switch never set comes back as hidden.
    ini.PutInt(kApplication, "Panel max", v.maximised.value_or(false) ? 1 : 0);
    ini.PutInt(kApplication, "Panel pos. x", v.x.value_or(0));
    ini.PutInt(kApplication, "Panel pos. y", v.y.value_or(0));
    ini.PutInt(kApplication, "Panel width", v.width.value_or(0));
    ini.PutInt(kApplication, "Panel height", v.height.value_or(0));
    for (const ShowItem& item : kShowItems) {
        ini.PutInt(kApplication, item.tag, (v.*item.field).value_or(false) ? 1 : 0);
    }
    return ini;
}

SettingsFile ReadSettingsFile(const std::string& path, const SettingsFile& start) {
    try {
        IniFile ini;
        // On failure the result is the structure's own defaults, not `start`.
        if (ini.ReadFromFile(path) < 0) return SettingsFile{};
        return SettingsFromIni(ini, start);
    } catch (...) {
        return SettingsFile{};  // out of memory on an absurd file: as if it could not be read
    }
}

bool WriteSettingsFile(const std::string& path, const SettingsFile& values) {
    try {
        // Building the INI object allocates memory, so it sits inside the try as well; running out
        // there gives false like a failed write.
        return SettingsToIni(values).WriteToFile(path) >= 0;
    } catch (...) {
        return false;
    }
}

}  // namespace kvor::core

/*
 * Converts the program's settings between an INI file and a SettingsFile. Reading takes each item
 * on its own: a missing or unusable one leaves its field as it was, so one bad line does not spoil
 * the rest. The number and display items come from tables that the reader and the writer share,
 * which keeps tags and fields in step. Writing fills in what is unset and shortens long texts to
 * what the reader's buffers take. The two file functions at the end turn exceptions into plain
 * failure results.
 */
#include "app/Settings.h"

#include <algorithm>
#include <climits>

#include "app/ConnectionState.h"

namespace kvor::app {

namespace {

using platform::IniFile;
using platform::kIniFound;

constexpr const char* kConnection = "CONNECTION";
constexpr const char* kAddresses = "IP ADDRESSES";
constexpr const char* kApplication = "APPLICATION";

// Text items are read into buffers of these sizes.
constexpr std::size_t kAddressBuffer = kPathTextMax + 1;
constexpr std::size_t kHistoryBuffer = 1024;

// The connection numbers with the values a reader accepts.
struct NumberItem {
    // The member pointer lets one loop read or write all these fields. Both bounds are included
    // and must fit 16 bits, as the value is narrowed after the check. A new number needs just
    // another table row.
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
    // Optional, to keep "not in the file" apart from "switched off".
    std::optional<bool> SettingsFile::*field;
};
constexpr ShowItem kShowItems[] = {
    {"Show Mval", &SettingsFile::showMval},   {"Show Max", &SettingsFile::showMax},
    {"Show Min", &SettingsFile::showMin},     {"Show C-Temp", &SettingsFile::showTemp},
    {"Show Reset", &SettingsFile::showReset},
};

// Entries count from 1, so the first tag is "IP ADDR 1".
std::string HistoryTag(std::size_t k) { return "IP ADDR " + std::to_string(k); }

std::optional<long> GetNumber(const IniFile& ini, const char* section, const char* tag) {
    long value = 0;
    // Any result other than found gives no value, so callers need not tell a missing item from an
    // unreadable one.
    if (ini.GetInt(section, tag, value) != kIniFound) return std::nullopt;
    return value;
}

// Window coordinates are ints; a value beyond them counts as not found.
std::optional<int> GetCoordinate(const IniFile& ini, const char* tag) {
    const auto value = GetNumber(ini, kApplication, tag);
    if (!value || *value < INT_MIN || *value > INT_MAX) return std::nullopt;
    return static_cast<int>(*value);
}

void ReadConnection(const IniFile& ini, SettingsFile& s) {
    for (const NumberItem& item : kConnectionNumbers) {
        const auto value = GetNumber(ini, kConnection, item.tag);
        // A value out of range is ignored, not clamped: "RS232 PORT" with 300 leaves the port that
        // `s` already holds.
        if (value && *value >= item.min && *value <= item.max) {
            s.*item.field = static_cast<std::uint16_t>(*value);
        }
    }
    ini.GetString(kConnection, "IP ADDRESS", s.ipAddress, kAddressBuffer);
    ini.GetString(kConnection, "PORT NUMBER", s.portNumberText, kAddressBuffer);
    ini.GetString(kConnection, "RS232 DEVICE", s.serialDevice, kAddressBuffer);
    // Exactly 1 switches it on; a missing item or any other number means off.
    s.autoReconnect = GetNumber(ini, kConnection, "AUTO RECONNECT").value_or(0) == 1;
}

void ReadHistory(const IniFile& ini, SettingsFile& s) {
    // The count in the file is not taken at its word: it is capped at the history's maximum, and a
    // missing or negative one reads no entries.
    const long n = std::min<long>(GetNumber(ini, kAddresses, "LIST ITEMS").value_or(0),
                                  static_cast<long>(kSettingsHistoryMax));
    for (long k = 1; k <= n; ++k) {
        std::string entry;
        // A gap is skipped and the list closes up: with entries 1 and 3 present, the history holds
        // two.
        if (ini.GetString(kAddresses, HistoryTag(k), entry, kHistoryBuffer) == kIniFound) {
            s.ipHistory.push_back(std::move(entry));
        }
    }
}

void ReadWindow(const IniFile& ini, SettingsFile& s) {
    // Without this item the position and size are not looked at and stay unset. The same goes for
    // a maximised window.
    const auto max = GetNumber(ini, kApplication, "Panel max");
    if (max) {
        s.maximised = *max == 1;
        if (!*s.maximised) {
            const auto x = GetCoordinate(ini, "Panel pos. x");
            const auto y = GetCoordinate(ini, "Panel pos. y");
            // Position and size are each taken as a pair, so half of one is never combined with a
            // default.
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
        // Here any number but 0 means shown, and a missing item leaves the display's choice unset.
        if (const auto value = GetNumber(ini, kApplication, item.tag)) s.*item.field = *value != 0;
    }
}

std::string Cut(const std::string& text, std::size_t bufferSize) {
    // One place is kept for the terminating zero, so a buffer of 1024 holds 1023 characters.
    // `bufferSize` must be at least 1, as 0 would wrap around and cut nothing.
    return text.substr(0, bufferSize - 1);
}

}  // namespace

SettingsFile SettingsFromIni(const IniFile& ini, const SettingsFile& start) {
    SettingsFile s;
    // These three numbers are all that is taken from `start`; the other fields begin with the
    // defaults of SettingsFile.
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

    // The same cap as in ReadHistory; entries beyond it are not written.
    const std::size_t n = std::min(v.ipHistory.size(), kSettingsHistoryMax);
    ini.PutInt(kAddresses, "LIST ITEMS", static_cast<long>(n));
    for (std::size_t k = 1; k <= n; ++k) {
        ini.PutString(kAddresses, HistoryTag(k), Cut(v.ipHistory[k - 1], kHistoryBuffer));
    }

    // Unset values are written as 0, so after a round trip they come back as 0 or off and no
    // longer as unset.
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
        // A file that cannot be read gives the plain defaults, without the numbers from `start`.
        if (ini.ReadFromFile(path) < 0) return SettingsFile{};
        return SettingsFromIni(ini, start);
    } catch (...) {
        return SettingsFile{};  // out of memory on an absurd file: as if it could not be read
    }
}

bool WriteSettingsFile(const std::string& path, const SettingsFile& values) {
    try {
        // A negative result of the write and an exception on the way both come back as false.
        return SettingsToIni(values).WriteToFile(path) >= 0;
    } catch (...) {
        return false;
    }
}

}  // namespace kvor::app

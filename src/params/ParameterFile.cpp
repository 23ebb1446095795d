/*
 * Carries a parameter set to and from INI text and puts a failed load into words. Loading takes
 * the bytes up to a size limit, refuses a text whose end seems lost, parses it into the IniFile
 * and checks the values in a copy of the set, which replaces the caller's set as the last step.
 * The raw bytes are kept until then because a bad value's line number is searched in them. Writing
 * fills a new IniFile from the set and leaves the file work to it.
 */
#include "params/ParameterFile.h"

#include <cstdio>
#include <string_view>

namespace kvor::params {

using core::IniFile;

namespace {

// The longest value text a message repeats.
constexpr std::size_t kShownValueLength = 16;

// The file's bytes, at most kIniMaxFileBytes of them and one more to tell a larger file.
ParameterFileError ReadWholeFile(const std::string& path, std::string& bytes) {
    // Binary mode hands over CR and LF as they stand, which the line handling below expects.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return ParameterFileError::Unreadable;
    char chunk[1 << 16];
    std::size_t n = 0;
    // The limit is tested before each chunk, so an oversized file ends the loop at most one chunk
    // (65536 bytes) past it, and the size test at the end recognises the excess.
    while (bytes.size() <= core::kIniMaxFileBytes &&
           (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, n);
    // fread gives 0 at the end of the file and on an error alike; ferror tells them apart and has
    // to be asked while the stream is open.
    const bool failed = std::ferror(f) != 0;  // e.g. the path is a folder, or a signal came
    std::fclose(f);
    if (failed) return ParameterFileError::Unreadable;
    return bytes.size() > core::kIniMaxFileBytes ? ParameterFileError::TooLarge
                                                 : ParameterFileError::None;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A line as the reader takes it whole: empty, a comment, a section or "key = value".
bool CompleteLine(std::string_view line) {
    // "[PARAMETER" without its bracket and "=5" without a key are incomplete, while "Power="
    // passes: an empty value is no sign of a lost end here.
    line = Trim(line);
    if (line.empty() || line.front() == ';') return true;
    if (line.front() == '[') return line.size() >= 2 && line.back() == ']';
    const auto eq = line.find('=');
    return eq != std::string_view::npos && !Trim(line.substr(0, eq)).empty();
}

// Folds A to Z by hand, independent of the locale; other bytes have to match exactly.
bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The number of the last line that gives key a value inside the parameter section (the one
// the reader keeps); 0 when there is none.
std::size_t LineOfKey(std::string_view text, std::string_view key) {
    std::size_t found = 0, number = 0, pos = 0;
    bool inSection = false;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        // Empty lines count too, so that the number agrees with the one an editor shows.
        ++number;
        const std::string_view line = Trim(text.substr(pos, end - pos));
        // CR LF is one line end.
        pos = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // Each header decides anew: a key of the same name in another section is passed over,
            // and a section that appears twice is searched both times.
            inSection = SameKey(Trim(line.substr(1, line.size() - 2)), kParameterSection);
            continue;
        }
        // Comments need no test of their own: "; Power = 5" gives the name "; Power", which does
        // not match "Power".
        const auto eq = line.find('=');
        if (inSection && eq != std::string_view::npos && SameKey(Trim(line.substr(0, eq)), key))
            found = number;
    }
    return found;
}

// Bytes a message shows as they are when printable, else as \xNN: a file may hold anything.
std::string Shown(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Plain char may be signed; without the cast the byte 0xE4 could reach the format as a
        // negative number and print as FFFFFFE4.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

// Where a whole number is followed by more text ("1500 ; comment"), that text.
std::string AfterNumber(std::string_view value) {
    value = Trim(value);
    std::size_t digits = value.size() > 1 && (value[0] == '+' || value[0] == '-') ? 1 : 0;
    const std::size_t sign = digits;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
    // No digits ("abc") or nothing behind them ("-5") gives an empty text, and the message then
    // names the range instead.
    if (digits == sign || digits == value.size()) return {};
    return std::string(Trim(value.substr(digits)));
}

}  // namespace

std::string ParameterFileMessage(const ParameterFileResult& r) {
    const std::string head = "Parameter not read from file! ";
    switch (r.error) {
        case ParameterFileError::None:
            return {};
        case ParameterFileError::Unreadable:
            return head + "The file cannot be read.";
        case ParameterFileError::TooLarge:
            return head + "The file is larger than " +
                   std::to_string(core::kIniMaxFileBytes / 1024) +
                   " kB, which no parameter file is.";
        case ParameterFileError::CutOff:
            return head + "The file is cut off.";
        case ParameterFileError::NotParameterFile:
            return head + "No parameter in the file.";
        case ParameterFileError::BadValue: {
            const std::string where = r.line > 0 ? "Line " + std::to_string(r.line) + ": " : "";
            const std::string after = AfterNumber(r.value);
            if (!after.empty())
                return head + where + r.key + " = " + Shown(r.value) + ": \"" + Shown(after) +
                       "\" follows the number.";
            return head + where + r.key + " = " + Shown(r.value) + " is not 0...65535.";
        }
    }
    return head;
}

// kFields and the set's values share one index, so the order of kFields is the order of the items.
void PutParameterItems(IniFile& ini, const ParameterSet& set) {
    for (std::size_t i = 0; i < kParameterCount; ++i)
        ini.PutInt(kParameterSection, kFields[i].key, set.v[i]);
}

ParameterFileResult GetParameterItems(const IniFile& ini, ParameterSet& set) {
    // Values are gathered in a copy, so a bad one found late cannot leave the caller's set half
    // changed.
    ParameterSet copy = set;
    ParameterFileResult result;
    bool any = false;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const std::string_view key = kFields[i].key;
        long value = 0;
        const int found = ini.GetInt(kParameterSection, key, value);
        if (found == core::kIniMissing) continue;
        // A missing key was sorted out above; a negative result here means the key is there but
        // gave no usable number. 65535 is the largest value a field holds.
        if (found < 0 || value < 0 || value > 0xFFFF) {
            result.error = ParameterFileError::BadValue;
            result.key = std::string(key);
            ini.GetString(kParameterSection, key, result.value, kShownValueLength + 1);
            // A text that comes back 16 characters long counts as cut and is marked so.
            if (result.value.size() == kShownValueLength) result.value += "...";
            return result;
        }
        copy.v[i] = static_cast<std::uint16_t>(value);
        any = true;
    }
    if (!any) {
        result.error = ParameterFileError::NotParameterFile;
        return result;
    }
    set = copy;
    return result;
}

bool WriteParameterFile(const ParameterSet& set, const std::string& path, std::string* why,
                        core::FileTarget kind) {
    IniFile ini;
    PutParameterItems(ini, set);
    return ini.WriteToFile(path, why, kind) >= 0;
}

namespace {

// Hands the raw text back in bytes for the line search; on an error ini is left untouched.
ParameterFileResult ReadIni(const std::string& path, IniFile& ini, std::string& bytes) {
    ParameterFileResult result;
    result.error = ReadWholeFile(path, bytes);
    if (!result.Ok()) return result;
    // A last line without a line end may have lost its end ("Teach-Val"); one that a hand
    // edit left so is taken when the file is whole otherwise: every line complete.
    const std::size_t lastEnd = bytes.find_last_of("\r\n");
    // Start of the text after the last line end. For "[PARAMETER]\nTeach-Val" it is 12, the rest
    // is not blank, and the walk below stops at "Teach-Val", which has no "=". A file that ends
    // with a line end skips the walk.
    const std::size_t tail = lastEnd == std::string::npos ? 0 : lastEnd + 1;
    if (bytes.find_first_not_of(" \t", tail) != std::string::npos) {
        std::string_view rest = bytes;
        while (!rest.empty()) {
            const std::size_t end = rest.find_first_of("\r\n");
            if (!CompleteLine(rest.substr(0, end))) {
                result.error = ParameterFileError::CutOff;
                return result;
            }
            // CR LF is split twice here; the empty piece between them passes as a complete line.
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
    }
    ini.Parse(bytes);
    return result;
}

}  // namespace

ParameterFileResult ReadParameterIni(const std::string& path, IniFile& ini) {
    std::string bytes;
    return ReadIni(path, ini, bytes);
}

ParameterFileResult LoadParameterFile(const std::string& path, IniFile& ini, ParameterSet& set) {
    std::string bytes;
    ParameterFileResult result = ReadIni(path, ini, bytes);
    if (!result.Ok()) return result;
    result = GetParameterItems(ini, set);
    // The IniFile gives no line numbers, so the text is searched again, and just for this error.
    if (result.error == ParameterFileError::BadValue) result.line = LineOfKey(bytes, result.key);
    return result;
}

ParameterFileResult ReadParameterFile(ParameterSet& set, const std::string& path) {
    IniFile ini;
    return LoadParameterFile(path, ini, set);
}

}  // namespace kvor::params

#include "calib/CalibrationFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>

namespace kvor::calib {

namespace {

constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;  // a table file is some 30 kB
constexpr std::size_t kMaxShownWord = 24;               // of a bad word, in the reason

// Words separated by blanks, tabs and line ends.
class Words {
  public:
    explicit Words(std::string_view text) : text_(text) {}
    std::optional<std::string_view> Next() {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return std::nullopt;
        const std::size_t begin = pos_;
        while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
        return text_.substr(begin, pos_ - begin);
    }
    // Whether the last word ran up to the end of the text: a file cut off inside it.
    bool AtEnd() const { return pos_ >= text_.size(); }

  private:
    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool Section(std::optional<std::string_view> word, std::string_view name) {
    return word && word->substr(0, 8) == name;
}

// A decimal whole number that is the whole word, within lo...hi.
std::optional<long long> Integer(std::optional<std::string_view> word, long long lo, long long hi) {
    if (!word) return std::nullopt;
    std::string_view w = *word;
    if (w.size() > 1 && w.front() == '+') w.remove_prefix(1);
    long long v = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || end != w.data() + w.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// A real number that is the whole word.
std::optional<double> Real(std::optional<std::string_view> word) {
    if (!word) return std::nullopt;
    std::string_view w = *word;
    if (w.size() > 1 && w.front() == '+') w.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || end != w.data() + w.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A word of the file as a message shows it: cut short, and a byte that is no printable text
// as \xNN (a binary file must not reach the terminal raw).
std::string Quoted(std::optional<std::string_view> word) {
    if (!word) return "(missing)";
    std::string shown;
    for (const char c : word->substr(0, kMaxShownWord)) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) {
            shown += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            shown += hex;
        }
    }
    if (word->size() > kMaxShownWord) shown += "...";
    return "'" + shown + "'";
}

// Reads the file's items in order; the first fault ends the reading with its reason.
class Reader {
  public:
    explicit Reader(std::string_view text) : words_(text) {}

    // One header item: a label (its text is not checked) and a whole number in lo...hi.
    template <class T>
    bool Item(const char* name, long long lo, long long hi, T& field) {
        words_.Next();
        const auto word = words_.Next();
        const auto v = Integer(word, lo, hi);
        if (!v) {
            return Fail(std::string(name) + " " + Quoted(word) + " is not a whole number in " +
                        std::to_string(lo) + "..." + std::to_string(hi));
        }
        field = static_cast<T>(*v);
        return true;
    }

    // The slope item: micrometres per pixel, a real number that UM-SLOPE can hold.
    bool Slope(std::uint32_t& umSlope) {
        words_.Next();
        const auto word = words_.Next();
        const auto v = Real(word);
        if (!v || *v < 0 || *v * 16384.0 >= 4294967296.0)
            return Fail("UM-SLOPE " + Quoted(word) + " is not a slope in micrometres per pixel");
        umSlope = SlopeFixedPoint(*v);
        return true;
    }

    // count table entries, each a 16-bit value written signed or unsigned.
    bool Table(std::size_t count, LookupTable& table) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto word = words_.Next();
            if (!word) {
                return Fail("the table ends after " + std::to_string(i) + " of " +
                            std::to_string(count) + " entries");
            }
            const auto v = Integer(word, -32768, 65535);
            if (!v) {
                return Fail("table entry " + std::to_string(i) + " " + Quoted(word) +
                            " is not a whole number in -32768...65535");
            }
            table[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(*v));
        }
        // A last number without white space behind it may be cut short ("31" of "3141").
        if (count > 0 && words_.AtEnd()) return Fail("the file ends inside its last number");
        return true;
    }

    std::optional<std::string_view> Next() { return words_.Next(); }
    bool Fail(std::string why) {
        reason = std::move(why);
        return false;
    }
    std::string reason;

  private:
    Words words_;
};

bool Parse(std::string_view text, services::CalibrationHeader& header, LookupTable& table,
           CalibrationFileParts& parts, bool headerAlone, std::string* reason) {
    constexpr long long kU16 = 0xFFFF;
    constexpr long long kU32 = 0xFFFFFFFFll;
    constexpr long long kI32Min = std::numeric_limits<std::int32_t>::min();
    constexpr long long kI32Max = std::numeric_limits<std::int32_t>::max();
    Reader in(text);
    services::CalibrationHeader staged = header;
    std::size_t entries = kLookupEntries;
    const auto first = in.Next();
    auto section = first;
    bool ok = true;
    if (Section(section, "[HEADER]")) {
        // The order of the items, not their labels, decides the field.
        ok = in.Item("HW-TYPE", kI32Min, kI32Max, staged.hwType) &&
             in.Item("SER-NO", 0, kU16, staged.serialNo) &&
             in.Item("UM-OFFSET", 0, kU32, staged.umOffset) && in.Slope(staged.umSlope) &&
             in.Item("UM-RANGE", 0, kU32, staged.umRange) &&
             in.Item("XF-DIVISOR", 0, kU16, staged.xfDivisor) &&
             in.Item("XF-SIZE", 0, kU16, staged.xfSize);
        entries = staged.xfSize == 1024 ? 1024 : kLookupEntries;
        if (ok) section = in.Next();
        // A header alone (what calib read gives) may hold any XF-SIZE, an erased one too
        // (65535): only a table that follows must have one of the two sizes.
        if (ok && headerAlone && !section) {
            header = staged;
            parts = {true, false};
            return true;
        }
        if (ok && staged.xfSize != 1024 && staged.xfSize != 2048)
            ok = in.Fail("XF-SIZE " + std::to_string(staged.xfSize) +
                         " is neither 1024 nor 2048, the sizes of a table");
    }
    if (ok && !Section(section, "[XFLASH]"))
        ok = in.Fail("no [XFLASH] part where " + Quoted(section) + " stands");
    LookupTable read{};
    if (ok) ok = in.Table(entries, read);
    // Anything behind the table (more entries than XF-SIZE says, a second part) means the
    // file is not what its header says: none of it goes into the flash.
    if (ok) {
        if (const auto more = in.Next())
            ok = in.Fail("more after the table's " + std::to_string(entries) +
                         " entries: " + Quoted(more));
    }
    if (!ok) {
        if (reason) *reason = in.reason;
        return false;
    }
    header = staged;
    table = read;
    parts = {Section(first, "[HEADER]"), true};
    return true;
}

bool Load(const std::string& path, services::CalibrationHeader& header, LookupTable& table,
          CalibrationFileParts& parts, bool headerAlone, std::string* reason) {
    const auto fail = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("the file cannot be opened");
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return fail("the file cannot be read");
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) return fail("the file is far too large");
    return Parse(text, header, table, parts, headerAlone, reason);
}

}  // namespace

bool ParseCalibrationFile(std::string_view text, services::CalibrationHeader& header,
                          LookupTable& table, std::string* reason) {
    CalibrationFileParts parts;
    return Parse(text, header, table, parts, false, reason);
}

bool LoadCalibrationFile(const std::string& path, services::CalibrationHeader& header,
                         LookupTable& table, std::string* reason) {
    CalibrationFileParts parts;
    return Load(path, header, table, parts, false, reason);
}

bool LoadCalibrationParts(const std::string& path, services::CalibrationHeader& header,
                          LookupTable& table, CalibrationFileParts& parts, std::string* reason) {
    return Load(path, header, table, parts, true, reason);
}

std::string CalibrationFileText(const services::CalibrationHeader& h, const LookupTable* table) {
    // Labels are single words; the reader goes by their order.
    std::string text = "[HEADER]\r\n";
    const auto item = [&](const char* label, const std::string& value) {
        text += label;
        text += '\t';
        text += value;
        text += "\r\n";
    };
    item("HW-TYPE", std::to_string(h.hwType));
    item("SER-NO", std::to_string(h.serialNo));
    item("UM-OFFSET", std::to_string(h.umOffset));
    // UM-SLOPE / 16384 is exact in a double, and the shortest text that reads back as that
    // double gives the same UM-SLOPE again.
    char slope[40];
    const auto written = std::to_chars(slope, slope + sizeof slope, h.SlopeUmPerPixel());
    item("UM-SLOPE", std::string(slope, written.ptr));
    item("UM-RANGE", std::to_string(h.umRange));
    item("XF-DIVISOR", std::to_string(h.xfDivisor));
    item("XF-SIZE", std::to_string(h.xfSize));
    if (table == nullptr) return text;
    text += "[XFLASH]\r\n";
    const std::size_t entries = services::TableEntries(h.xfSize);
    constexpr std::size_t kPerLine = 16;
    for (std::size_t i = 0; i < entries; ++i) {
        text += std::to_string((*table)[i]);
        text += (i + 1) % kPerLine == 0 || i + 1 == entries ? "\r\n" : "\t";
    }
    return text;
}

}  // namespace kvor::calib

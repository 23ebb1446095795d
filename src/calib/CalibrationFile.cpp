#include "calib/CalibrationFile.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace kvor::calib {

namespace {

constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;  // a table file is some 30 kB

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

std::optional<long long> Integer(std::optional<std::string_view> word) {
    if (!word) return std::nullopt;
    std::string_view w = *word;
    if (!w.empty() && w.front() == '+') w.remove_prefix(1);
    long long v = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || end == w.data()) return std::nullopt;
    return v;
}

std::optional<double> Real(std::optional<std::string_view> word) {
    if (!word) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(word->data(), word->data() + word->size(), v);
    if (ec != std::errc() || end == word->data() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// One header item: a label (not checked) and its value.
std::optional<long long> Item(Words& words) {
    words.Next();
    return Integer(words.Next());
}

}  // namespace

std::uint32_t SlopeFixedPoint(double umPerPixel) {
    const double v = std::trunc(umPerPixel * 16384.0);
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

bool ParseCalibrationFile(std::string_view text, services::CalibrationHeader& header,
                          LookupTable& table) {
    Words words(text);
    services::CalibrationHeader staged = header;
    std::size_t entries = kLookupEntries;
    auto section = words.Next();
    if (Section(section, "[HEADER]")) {
        // Values that do not read keep the field as it was; the order decides the field.
        if (auto v = Item(words)) staged.hwType = static_cast<std::int32_t>(*v);
        if (auto v = Item(words)) staged.serialNo = static_cast<std::uint16_t>(*v);
        if (auto v = Item(words)) staged.umOffset = static_cast<std::uint32_t>(*v);
        words.Next();
        if (auto v = Real(words.Next())) staged.umSlope = SlopeFixedPoint(*v);
        if (auto v = Item(words)) staged.umRange = static_cast<std::uint32_t>(*v);
        if (auto v = Item(words)) staged.xfDivisor = static_cast<std::uint16_t>(*v);
        if (auto v = Item(words)) staged.xfSize = static_cast<std::uint16_t>(*v);
        entries = staged.xfSize == 1024 ? 1024 : kLookupEntries;
        section = words.Next();
    }
    if (!Section(section, "[XFLASH]")) return false;
    LookupTable read{};
    for (std::size_t i = 0; i < entries; ++i) {
        auto v = Integer(words.Next());
        if (!v) return false;
        read[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(*v));
    }
    header = staged;
    table = read;
    return true;
}

bool LoadCalibrationFile(const std::string& path, services::CalibrationHeader& header,
                         LookupTable& table) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) return false;  // not a calibration file
    return ParseCalibrationFile(text, header, table);
}

}  // namespace kvor::calib

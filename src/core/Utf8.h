#pragma once
// Texts that come from outside (a sensor's identification, a settings or table file) are
// bytes. Where they must be valid UTF-8 (JSON, Python strings, the window), valid UTF-8 stays
// as it is, and a byte that does not begin a valid sequence is read as Latin-1 (the code
// point of the same number), so the text stays readable and no byte is lost.
#include <cstddef>
#include <string>
#include <string_view>

namespace kvor::core {

// The length (1 to 4) of the valid UTF-8 sequence that begins at text[i], or 0 when none
// does: a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short.
inline std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char b = at(0);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - i < n) return 0;
    if (at(1) < low || at(1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((at(k) & 0xC0) != 0x80) return 0;
    return n;
}

inline bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceAt(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The text as valid UTF-8: what is not UTF-8 read as Latin-1.
inline std::string Utf8OrLatin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceAt(text, i);
        if (n > 0) {
            out.append(text, i, n);
            i += n;
        } else {
            const auto b = static_cast<unsigned char>(text[i++]);
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

}  // namespace kvor::core

// Feeds any bytes to the reading of the access word from the service file: once as the
// whole file, and once as the item's value, where the word must be exactly the number the
// value spells (decimal, or hexadecimal after 0x, at most 0xFFFF) and the default for
// anything else.
#include <optional>
#include <string_view>

#include "FuzzTarget.h"
#include "calib/HardwareInfoControls.h"
#include "core/Ini.h"

using kvor::calib::AccessWordOf;
using kvor::calib::kDefaultAccessWord;
using kvor::core::IniFile;

namespace {

// The number a value spells, worked out digit by digit.
std::optional<unsigned> Spelled(std::string_view text) {
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char ch : text) {
        unsigned digit;
        if (ch >= '0' && ch <= '9')
            digit = static_cast<unsigned>(ch - '0');
        else if (base == 16 && ch >= 'a' && ch <= 'f')
            digit = static_cast<unsigned>(ch - 'a' + 10);
        else if (base == 16 && ch >= 'A' && ch <= 'F')
            digit = static_cast<unsigned>(ch - 'A' + 10);
        else
            return std::nullopt;
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
        if (value > 0xFFFF) return std::nullopt;
    }
    return value;
}

}  // namespace

KVOR_FUZZ_TARGET(access) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    IniFile file;
    file.Parse(bytes);
    AccessWordOf(file);

    IniFile item;
    item.PutString("HARDWARE INFO", "ACCESS WORD", bytes);
    const auto spelled = Spelled(bytes);
    if (AccessWordOf(item) != (spelled ? *spelled : kDefaultAccessWord)) kvor::fuzz::Fail();
    return 0;
}

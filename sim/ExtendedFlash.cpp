/*
 * Translates word addresses into positions in the byte array and refuses a bad address before
 * changing anything.
 */
#include "ExtendedFlash.h"

#include <algorithm>

namespace kvor::sim {

bool ExtendedFlash::ErasePage(std::uint16_t wordAddress) {
    if (wordAddress < kFlashBase) return false;
    std::size_t offset = wordAddress - kFlashBase;
    // Word address 0x1100 gives offset 256, so page 1 starting at byte 512; 0x2000 would be page
    // 16 and is refused.
    if (offset % kFlashPageWords != 0 || offset / kFlashPageWords >= kFlashPages) return false;
    std::size_t start = offset * 2;
    std::fill_n(bytes_.begin() + start, kFlashPageBytes, 0xFF);
    return true;
}

bool ExtendedFlash::Write(std::uint16_t wordAddress, const std::uint8_t* data, std::size_t n) {
    if (wordAddress < kFlashBase) return false;
    std::size_t start = (wordAddress - kFlashBase) * std::size_t{2};
    if (start + n > kFlashBytes) return false;
    for (std::size_t i = 0; i < n; ++i) bytes_[start + i] &= data[i];
    return true;
}

}  // namespace kvor::sim

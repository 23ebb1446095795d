#pragma once
// The sensor's extended flash: 16 pages of 512 bytes, addressed in 16-bit words from 0x1000.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kvor::sim {

inline constexpr std::uint16_t kFlashBase = 0x1000;
inline constexpr std::size_t kFlashPages = 16;
inline constexpr std::size_t kFlashPageBytes = 512;
inline constexpr std::size_t kFlashPageWords = kFlashPageBytes / 2;
inline constexpr std::size_t kFlashBytes = kFlashPages * kFlashPageBytes;
inline constexpr std::uint16_t kCalibrationPage = 1;

// Word address of the first word of a page.
constexpr std::uint16_t PageAddress(std::size_t page) {
    return static_cast<std::uint16_t>(kFlashBase + page * kFlashPageWords);
}

class ExtendedFlash {
  public:
    // A fresh part: every page erased.
    ExtendedFlash() { bytes_.fill(0xFF); }

    // Erases the page that starts at wordAddress. False when it is not a page start.
    bool ErasePage(std::uint16_t wordAddress);
    // Programs n bytes from wordAddress on. Programming only clears bits, as on the real
    // part: a page written twice without an erase holds the AND of both writes. False (and
    // nothing written) when the block would leave the flash.
    bool Write(std::uint16_t wordAddress, const std::uint8_t* data, std::size_t n);

    const std::uint8_t* Page(std::size_t page) const { return &bytes_[page * kFlashPageBytes]; }

  private:
    std::array<std::uint8_t, kFlashBytes> bytes_{};
};

}  // namespace kvor::sim

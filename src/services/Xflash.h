#pragma once
// Block writes into the sensor's extended flash, the flash sequences and what keeps them
// whole: while one runs, nothing else talks to the sensor.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "link/Context.h"

namespace kvor::services {

inline constexpr std::uint16_t kXflashFirst = 0x1000;
inline constexpr std::uint16_t kXflashLast = 0x1FFF;
inline constexpr std::size_t kXflashPageBytes = 512;
// The lookup table fills the pages from 0x1200 on: 4 pages for 1024 entries, 8 for 2048.
inline constexpr std::uint16_t kLookupFirstPage = 0x1200;

// The end of a flash sequence in which a step failed, followed by the first failed step.
inline constexpr const char* kTextFlashFailed = "XFLASH-ERROR! First failed step: ";

// Writes at most 512 bytes from wordAddress on (order 182). 1 on success, -1 on failure,
// -2 without a request when the address lies outside 0x1000 to 0x1FFF.
int WriteXflashBlock(link::Session& c, std::uint16_t wordAddress, const std::uint8_t* data,
                     std::size_t length);

// One run of erases and writes of the extended flash, for as long as it lives. Meanwhile
// RunControl::flashSequence is set, the link lets only the sequence's own requests through
// (each made inside Step), and a close of the window waits for the sequence's end.
class FlashSequence {
  public:
    // When another sequence runs or an exchange waits, shows the link's busy text and
    // returns true: the caller must not start a sequence then. Also true, silently, once
    // the window is closing.
    static bool Refused(link::Session& c);

    explicit FlashSequence(link::Session& c);
    ~FlashSequence();
    FlashSequence(const FlashSequence&) = delete;
    FlashSequence& operator=(const FlashSequence&) = delete;

    // Makes one request of the sequence and returns what it returned.
    template <class Request>
    int Step(Request&& request) {
        const link::Link::FlashStep step(c_.link);
        return request();
    }
    // The pause the flash needs after every request; events are dispatched meanwhile.
    void Pause();
    // Notes a failed step; only the first one is kept.
    void Failed(std::string_view step);
    // The sequence's result, 1 or -1. After a failure the status line ends in red with
    // kTextFlashFailed and the first failed step's name, and the connection log keeps it.
    int Finish();

  private:
    link::Session& c_;
    std::string firstFailed_;
};

// Erases page 1, waits 0.1 s and writes the system's calibration header into it; the header
// is not written when the erase failed. 1, or -1 with the red end text.
int UpdateCalibrationHeader(link::Session& c);

// Erases the table's pages, then writes the table into them, 512 bytes per page, pausing
// 0.1 s after every request. The 2048-entry form when the calibration header's XF-SIZE is
// 2048, otherwise the first 1024 entries. A page whose erase failed is not written; the
// other steps go on. 1, or -1 with the red end text naming the first failed step.
int WriteLookupTable(link::Session& c, std::span<const std::int16_t> table);

}  // namespace kvor::services

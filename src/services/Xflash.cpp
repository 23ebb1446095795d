/*
 * Writes the calibration header and the lookup table into the sensor's extended flash as guarded
 * sequences of erase and write requests. A caller first asks Refused, then constructs a
 * FlashSequence, makes each request inside Step, pauses between requests, notes failures and
 * returns Finish. The shared run.flashSequence flag marks the sequence as running until the
 * destructor clears it and carries out a window close that was put off meanwhile.
 */
#include "services/Xflash.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "core/Bytes.h"
#include "services/Commands.h"
#include "services/Requests.h"

namespace kvor::services {

namespace {
constexpr double kFlashPause = 0.1;  // the sensor's flash needs this between two requests
// Flash addresses count 16-bit words, so a page of 512 bytes spans 256 addresses.
constexpr std::uint16_t kPageWords = kXflashPageBytes / 2;
constexpr std::size_t kMaxTablePages = 8;

// Gives the page's number, not its address: 0x1200 is 0x200 words past the first page, hence
// PAGE2.
std::string EraseStep(std::uint16_t page) {
    return "Erase XFLASH-PAGE" + std::to_string((page - kXflashFirst) / kPageWords);
}

std::string WriteStep(std::uint16_t address) {
    char text[32];
    std::snprintf(text, sizeof text, "Write XFLASH Addr=0x%x", static_cast<unsigned>(address));
    return text;
}
}  // namespace

int WriteXflashBlock(link::Session& c, std::uint16_t wordAddress, const std::uint8_t* data,
                     std::size_t length) {
    auto& status = c.sys.status;
    status = "";
    if (wordAddress < kXflashFirst || wordAddress > kXflashLast) {
        c.report.ShowStatus("XFLASH write-error -2:address out of range!");
        return -2;
    }
    // Clamped before the cast to 16 bits; bytes beyond one page are dropped without an error.
    length = std::min(length, kXflashPageBytes);
    const bool ok =
        Exchange(c, kOrderWriteXflash, wordAddress, data, static_cast<std::uint16_t>(length));
    char text[48];
    std::snprintf(text, sizeof text, "Write XFLASH %s Addr=0x%x", ok ? "OK" : "Error",
                  static_cast<unsigned>(wordAddress));
    status = text;
    c.report.ShowStatus(status.View());
    return ok ? 1 : -1;
}

bool FlashSequence::Refused(link::Session& c) {
    // Tested first, so that a closing window gets no busy text.
    if (c.sys.run.stopRequest) return true;  // the window is closing: nothing new starts
    if (!c.sys.run.flashSequence && !c.link.Busy()) return false;
    link::ShowRefusal(c);
    return true;
}

// Sets the flag without looking at it. A second sequence started inside a first would clear the
// flag on its own end, leaving the first unguarded; hence the Refused call beforehand.
FlashSequence::FlashSequence(link::Session& c) : c_(c) { c_.sys.run.flashSequence = true; }

FlashSequence::~FlashSequence() {
    auto& run = c_.sys.run;
    run.flashSequence = false;
    // The window was closed meanwhile: now every loop and wait may end.
    if (run.closeDeferred) {
        run.closeDeferred = false;
        run.runState = 1;
        run.stopRequest = 1;
    }
}

void FlashSequence::Pause() { c_.pump.Delay(kFlashPause); }

void FlashSequence::Failed(std::string_view step) {
    if (firstFailed_.empty()) firstFailed_ = step;
}

int FlashSequence::Finish() {
    // Success leaves the status text of the last step standing.
    if (firstFailed_.empty()) return 1;
    c_.sys.status = kTextFlashFailed;
    c_.sys.status += firstFailed_;
    c_.report.ShowStatus(c_.sys.status.View());
    c_.report.SetErrorColour(true);
    // Kept in the log too: inside a running loop the next poll's text replaces the line.
    c_.report.AppendLog(c_.sys.status.View());
    c_.report.AppendLog("\n");
    return -1;
}

int UpdateCalibrationHeader(link::Session& c) {
    if (FlashSequence::Refused(c)) return -1;
    FlashSequence sequence(c);
    // Pause dispatches events between erase and write; the copy keeps a change made to the header
    // then out of this write.
    const auto header = c.sys.calib.Pack();  // as it was when the write was asked for
    if (sequence.Step([&] { return EraseXflashPage(c, kCalibrationPageAddress); }) != 0) {
        sequence.Failed(EraseStep(kCalibrationPageAddress));  // never write an unerased page
        return sequence.Finish();
    }
    sequence.Pause();
    if (sequence.Step([&] { return WriteCalibrationHeader(c, header.data(), header.size()); }) != 1)
        sequence.Failed("WRITE calibration-data to XFLASH");
    return sequence.Finish();
}

int WriteLookupTable(link::Session& c, std::span<const std::int16_t> table) {
    if (FlashSequence::Refused(c)) return -1;
    FlashSequence sequence(c);
    const std::size_t pages = ShortTable(c.sys.calib.xfSize) ? 4 : kMaxTablePages;
    // Word address of table page i: page 3 is 0x1200 + 3 * 256 = 0x1500.
    const auto page = [](std::size_t i) {
        return static_cast<std::uint16_t>(kLookupFirstPage + i * kPageWords);
    };
    // The table's byte image, little-endian whatever the host.
    std::vector<std::uint8_t> image(pages * kXflashPageBytes, 0);
    // Stops at the shorter of the two: a longer table is cut, a shorter one leaves zeros at the
    // end.
    for (std::size_t i = 0; i < image.size() / 2 && i < table.size(); ++i)
        link::PutU16(&image[2 * i], static_cast<std::uint16_t>(table[i]));
    std::array<bool, kMaxTablePages> erased{};
    for (std::size_t i = 0; i < pages; ++i) {
        // Erasing reports success as 0, the block write below as 1.
        erased[i] = sequence.Step([&] { return EraseXflashPage(c, page(i)); }) == 0;
        if (!erased[i]) sequence.Failed(EraseStep(page(i)));
        sequence.Pause();
    }
    for (std::size_t i = 0; i < pages; ++i) {
        if (!erased[i]) continue;  // new bytes over old ones would give neither table
        const std::uint8_t* block = image.data() + i * kXflashPageBytes;
        if (sequence.Step([&] { return WriteXflashBlock(c, page(i), block, kXflashPageBytes); }) !=
            1)
            sequence.Failed(WriteStep(page(i)));
        sequence.Pause();
    }
    return sequence.Finish();
}

}  // namespace kvor::services

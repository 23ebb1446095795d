#include "services/Xflash.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "calib/CalibrationFile.h"
#include "link/Bytes.h"
#include "services/Commands.h"
#include "services/Requests.h"

namespace kvor::services {

namespace {
constexpr double kFlashPause = 0.1;  // the sensor's flash needs this between two requests
constexpr std::uint16_t kPageWords = kXflashPageBytes / 2;
}  // namespace

int WriteXflashBlock(link::Context& c, std::uint16_t wordAddress, const std::uint8_t* data,
                     std::size_t length) {
    auto& status = c.sys.status;
    status = "";
    if (wordAddress < kXflashFirst || wordAddress > kXflashLast) {
        c.ui.ShowStatus("XFLASH write-error -2:address out of range!");
        return -2;
    }
    length = std::min(length, kXflashPageBytes);
    const bool ok =
        Exchange(c, kOrderWriteXflash, wordAddress, data, static_cast<std::uint16_t>(length));
    char text[48];
    std::snprintf(text, sizeof text, "Write XFLASH %s Addr=0x%x", ok ? "OK" : "Error",
                  static_cast<unsigned>(wordAddress));
    status = text;
    c.ui.ShowStatus(status.View());
    return ok ? 1 : -1;
}

void WriteLookupTable(link::Context& c, std::span<const std::int16_t> table) {
    const std::size_t pages = calib::ShortTable(c.sys.calib.xfSize) ? 4 : 8;
    const auto page = [](std::size_t i) {
        return static_cast<std::uint16_t>(kLookupFirstPage + i * kPageWords);
    };
    // The table's byte image, little-endian whatever the host.
    std::vector<std::uint8_t> image(pages * kXflashPageBytes, 0);
    for (std::size_t i = 0; i < image.size() / 2 && i < table.size(); ++i)
        link::PutU16(&image[2 * i], static_cast<std::uint16_t>(table[i]));
    for (std::size_t i = 0; i < pages; ++i) {
        EraseXflashPage(c, page(i));
        c.pump.Delay(kFlashPause);
    }
    for (std::size_t i = 0; i < pages; ++i) {
        WriteXflashBlock(c, page(i), image.data() + i * kXflashPageBytes, kXflashPageBytes);
        c.pump.Delay(kFlashPause);
    }
}

}  // namespace kvor::services

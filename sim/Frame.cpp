/*
 * Serialises a frame into its header and data, with both checksums computed from the bytes already
 * in place.
 */
#include "Frame.h"

#include "core/Bytes.h"
#include "link/Crc8.h"
#include "link/Link.h"

namespace kvor::sim {

Bytes EncodeFrame(const Frame& frame) {
    Bytes out(link::kHeaderSize + frame.data.size());
    out[0] = link::kStartByte;
    out[1] = frame.order;
    link::PutU16(&out[2], frame.parameter);
    link::PutU16(&out[4], static_cast<std::uint16_t>(frame.data.size()));
    std::copy(frame.data.begin(), frame.data.end(), out.begin() + link::kHeaderSize);
    out[6] = link::Crc8(out.data(), link::kHeaderSize, frame.data.size());
    // Has to come last: it covers bytes 0 to 6, including the data checksum just stored.
    out[7] = link::Crc8(out.data(), 0, 7);
    return out;
}

Frame ErrorAnswer(std::uint16_t code) { return Frame{0, code, {}}; }

}  // namespace kvor::sim

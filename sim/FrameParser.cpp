/*
 * Turns a byte stream into requests, keeping its state between calls, so a frame may arrive in
 * pieces and one call may complete several. Step collects the header, HeaderComplete decides
 * whether data follow, and DataComplete checks them. Finished and corrupt frames alike go into the
 * vector that Feed returns.
 */
#include "FrameParser.h"

#include "core/Bytes.h"
#include "link/Crc8.h"
#include "link/Link.h"

namespace kvor::sim {

std::vector<Received> FrameParser::Feed(const std::uint8_t* bytes, std::size_t n,
                                        Clock::time_point now) {
    std::vector<Received> out;
    if (n == 0) return out;
    // The gap is measured from the last byte, not from the start of the frame, so a slow sender is
    // fine while no pause exceeds kIdleReset.
    if (state_ != State::Sync && now - lastByte_ > kIdleReset) state_ = State::Sync;
    lastByte_ = now;
    for (std::size_t i = 0; i < n; ++i) Step(bytes[i], out);
    return out;
}

void FrameParser::Step(std::uint8_t byte, std::vector<Received>& out) {
    switch (state_) {
        case State::Sync:
            if (byte != link::kStartByte) return;  // noise between frames
            header_[0] = byte;
            headerCount_ = 1;
            state_ = State::Header;
            return;
        case State::Header:
            header_[headerCount_++] = byte;
            if (headerCount_ == header_.size()) HeaderComplete(out);
            return;
        case State::Data:
            frame_.data.push_back(byte);
            if (frame_.data.size() == dataLength_) DataComplete(out);
            return;
    }
}

void FrameParser::HeaderComplete(std::vector<Received>& out) {
    frame_ = Frame{header_[1], link::GetU16(&header_[2]), {}};
    dataLength_ = link::GetU16(&header_[4]);
    // Set first, so both early returns leave the parser looking for a start byte.
    state_ = State::Sync;
    // A CRC run over the header including its own checksum gives 0 when intact. The length is
    // bounded before memory is reserved for it.
    if (link::Crc8(header_.data(), 0, header_.size()) != 0 || dataLength_ > link::kMaxDataLength) {
        out.push_back({Received::Kind::Corrupt, frame_});
        return;
    }
    if (dataLength_ == 0) {
        out.push_back({Received::Kind::Request, frame_});
        return;
    }
    frame_.data.reserve(dataLength_);
    state_ = State::Data;
}

void FrameParser::DataComplete(std::vector<Received>& out) {
    state_ = State::Sync;
    bool ok = link::Crc8(frame_.data.data(), 0, frame_.data.size()) == header_[6];
    out.push_back({ok ? Received::Kind::Request : Received::Kind::Corrupt, std::move(frame_)});
    frame_ = Frame{};
}

}  // namespace kvor::sim

#pragma once
// Takes structured values from the front of a fuzz input. Past its end every value is
// zero and every piece empty, so a target never reads past the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvor::fuzz {

class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    std::size_t Left() const { return size_ - pos_; }

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t Word() {
        const std::uint8_t lo = Byte();
        return static_cast<std::uint16_t>(lo | (Byte() << 8));
    }
    // The next n bytes, or fewer at the end.
    std::vector<std::uint8_t> Bytes(std::size_t n) {
        n = std::min(n, Left());
        std::vector<std::uint8_t> out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }
    // A piece with its length in front (one word).
    std::vector<std::uint8_t> Piece() { return Bytes(Word()); }
    std::vector<std::uint8_t> Rest() { return Bytes(Left()); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace kvor::fuzz

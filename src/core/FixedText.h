#pragma once
// A text in a buffer of fixed size, as the sensor tool keeps its messages. Texts that
// do not fit are cut; the buffer is always terminated.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace kvor::core {

template <std::size_t N>
class FixedText {
  public:
    static constexpr std::size_t kCapacity = N - 1;  // characters, without the zero byte

    FixedText() { buf_[0] = '\0'; }
    FixedText(std::string_view s) { Set(s); }  // NOLINT: texts are assigned like strings

    void Set(std::string_view s) {
        len_ = 0;
        Append(s);
    }
    void Append(std::string_view s) {
        std::size_t n = std::min(s.size(), kCapacity - len_);
        if (n > 0) std::memcpy(buf_ + len_, s.data(), n);  // an empty view may have no data
        len_ += n;
        buf_[len_] = '\0';
    }
    void Clear() { Set({}); }
    FixedText& operator=(std::string_view s) {
        Set(s);
        return *this;
    }
    FixedText& operator+=(std::string_view s) {
        Append(s);
        return *this;
    }

    std::string_view View() const { return {buf_, len_}; }
    std::string Str() const { return std::string(View()); }
    const char* CStr() const { return buf_; }
    std::size_t Size() const { return len_; }
    bool Empty() const { return len_ == 0; }
    bool operator==(std::string_view s) const { return View() == s; }

  private:
    char buf_[N];
    std::size_t len_ = 0;
};

}  // namespace kvor::core

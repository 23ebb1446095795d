#pragma once
// Turns an answer into what actually goes on the line, misbehaving as the fault options say.
#include <cstdint>
#include <vector>

#include "Frame.h"
#include "Options.h"
#include "Output.h"

namespace kvor::sim {

class FaultInjector {
  public:
    explicit FaultInjector(const FaultOptions& options = {}) : options_(options) {}

    // New fault options; the count of requests already hit starts again from 0.
    void Set(const FaultOptions& options);
    // Requests that got the fault since the options were set.
    int Applied() const { return applied_; }

    // The chunks for the answer to a request with requestOrder. Empty: nothing is sent.
    std::vector<Chunk> Plan(std::uint8_t requestOrder, const Frame& answer);

  private:
    bool Matches(std::uint8_t requestOrder) const;
    std::vector<Chunk> Misbehave(const Frame& answer);
    Bytes Random(std::size_t n);

    FaultOptions options_;
    int applied_ = 0;
    std::uint32_t random_ = 0x2545F491;
};

}  // namespace kvor::sim

#pragma once
// The roll chart's history by time: every sample of the six traces goes into three rings of
// time slots, one for each span the chart shows (10 s, 1 min, 10 min). A slot keeps the
// smallest, the largest and the last value of each trace and when its last sample came, so
// memory and drawing stay the same whatever the sensor's rate, and no spike is lost.
#include <array>
#include <cstdint>
#include <vector>

#include "measure/RollChart.h"

namespace kvor::measure {

enum class RollSpan : std::uint8_t { TenSeconds, OneMinute, TenMinutes };
inline constexpr std::array<double, 3> kRollSpanSeconds{10.0, 60.0, 600.0};

struct RollSlot {
    std::int64_t index = -1;  // slot number since the time origin; -1: never used
    std::int64_t wallMs = 0;  // wall-clock time of the last sample, ms since 1970 (UTC)
    double time = 0;          // clock time of the last sample, s
    std::uint32_t samples = 0;
    std::array<double, kRollTraces> last{}, min{}, max{};
};

// One pixel column of a decimated span: the range of each trace over the column.
struct RollColumn {
    double time;  // the column's centre, seconds before the newest moment (<= 0)
    std::array<double, kRollTraces> min, max;
};

class RollTimeline {
  public:
    static constexpr int kSlots = 4096;

    RollTimeline();
    // `time` is a steady clock in seconds (never going back); `wallMs` the wall clock.
    void Push(double time, std::int64_t wallMs, const std::array<double, kRollTraces>& sample);
    void Clear();
    // Every value held becomes scale * value + offset (scale > 0): the history in another unit.
    void Map(double scale, double offset);
    bool Empty() const { return empty_; }
    double NewestTime() const { return newestTime_; }

    // The span ending at `now`, split into `columns` equal columns, oldest first; columns
    // without a sample are left out.
    std::vector<RollColumn> Decimate(RollSpan span, double now, int columns) const;
    // The slots of the span ending at `now` that hold samples, oldest first.
    std::vector<RollSlot> Slots(RollSpan span, double now) const;

  private:
    struct Ring {
        double width;  // seconds per slot
        std::vector<RollSlot> cells;
    };
    std::array<Ring, 3> rings_;
    bool empty_ = true;
    double newestTime_ = 0;
};

}  // namespace kvor::measure

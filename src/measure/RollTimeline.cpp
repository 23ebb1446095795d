/*
 * Stores samples in three rings of fixed size and reads a span back as slots or as pixel columns.
 * Push writes a sample into all three rings, Slots picks the cells that belong to the span asked
 * for, and Decimate merges those into columns. The slot number kept in a cell tells current data
 * from what an earlier round left there, so old cells need no clearing as time moves on.
 */
#include "measure/RollTimeline.h"

#include <algorithm>
#include <cmath>

namespace kvor::measure {

// The rings differ only in slot width: about 2.4 ms for the 10 s span and 146 ms for 10 min.
RollTimeline::RollTimeline() {
    for (std::size_t i = 0; i < rings_.size(); ++i) {
        rings_[i].width = kRollSpanSeconds[i] / kSlots;
        rings_[i].cells.resize(kSlots);
    }
}

void RollTimeline::Clear() {
    for (Ring& ring : rings_) std::fill(ring.cells.begin(), ring.cells.end(), RollSlot{});
    empty_ = true;
    newestTime_ = 0;
}

// A negative scale would turn the smallest value into the largest without exchanging min and max,
// hence the condition scale > 0.
void RollTimeline::Map(double scale, double offset) {
    for (Ring& ring : rings_) {
        for (RollSlot& slot : ring.cells) {
            if (slot.index < 0) continue;
            for (std::size_t t = 0; t < kRollTraces; ++t) {
                slot.last[t] = scale * slot.last[t] + offset;
                slot.min[t] = scale * slot.min[t] + offset;
                slot.max[t] = scale * slot.max[t] + offset;
            }
        }
    }
}

void RollTimeline::Push(double time, std::int64_t wallMs,
                        const std::array<double, kRollTraces>& sample) {
    time = std::max(time, 0.0);  // the slots count from the clock's start
    for (Ring& ring : rings_) {
        const auto index = static_cast<std::int64_t>(std::floor(time / ring.width));
        // In the 10 s ring, time 25 s is slot 10240 and lands in cell 2048, which slot 6144 used
        // at 15 s.
        RollSlot& slot = ring.cells[static_cast<std::size_t>(index % kSlots)];
        if (slot.index != index) {  // a slot of an older round: begins anew
            slot.index = index;
            slot.samples = 0;
            slot.min = slot.max = sample;
        }
        for (std::size_t t = 0; t < kRollTraces; ++t) {
            slot.min[t] = std::min(slot.min[t], sample[t]);
            slot.max[t] = std::max(slot.max[t], sample[t]);
        }
        slot.last = sample;
        slot.time = time;
        slot.wallMs = wallMs;
        ++slot.samples;
    }
    empty_ = false;
    newestTime_ = time;
}

std::vector<RollSlot> RollTimeline::Slots(RollSpan span, double now) const {
    std::vector<RollSlot> out;
    if (Empty()) return out;
    const Ring& ring = rings_[static_cast<std::size_t>(span)];
    const double from = now - kRollSpanSeconds[static_cast<std::size_t>(span)];
    // Walk the ring from the slot after `now`'s, oldest first; a slot outside the span
    // belongs to an older round or has not come yet.
    const auto last = static_cast<std::int64_t>(std::floor(now / ring.width));
    for (std::int64_t index = last - kSlots + 1; index <= last; ++index) {
        if (index < 0) continue;
        const RollSlot& slot = ring.cells[static_cast<std::size_t>(index % kSlots)];
        // The span excludes its start and includes `now`; comparing the index drops cells still
        // holding another round.
        if (slot.index == index && slot.samples > 0 && slot.time > from && slot.time <= now)
            out.push_back(slot);
    }
    return out;
}

std::vector<RollColumn> RollTimeline::Decimate(RollSpan span, double now, int columns) const {
    std::vector<RollColumn> out;
    if (columns <= 0) return out;
    const double seconds = kRollSpanSeconds[static_cast<std::size_t>(span)];
    const double columnWidth = seconds / columns;
    const double from = now - seconds;
    int current = -1;
    for (const RollSlot& slot : Slots(span, now)) {
        const int column =
            std::clamp(static_cast<int>((slot.time - from) / columnWidth), 0, columns - 1);
        // Slots come in time order, so the column number does not fall and comparing with the
        // latest column is enough.
        if (column != current) {
            current = column;
            // With 600 columns over 60 s, column 0 has its centre at -59.95 s and column 599 at
            // -0.05 s.
            out.push_back({(column + 0.5) * columnWidth - seconds, slot.min, slot.max});
            continue;
        }
        RollColumn& c = out.back();
        for (std::size_t t = 0; t < kRollTraces; ++t) {
            c.min[t] = std::min(c.min[t], slot.min[t]);
            c.max[t] = std::max(c.max[t], slot.max[t]);
        }
    }
    return out;
}

}  // namespace kvor::measure

#pragma once
// The monitor's messages: what one interval of polls sums up to, and the JSON texts a
// subscriber reads.
#include <string>
#include <string_view>

namespace kvor::cli {

// One poll as the measure command's row has it.
struct PollSample {
    double valueMm = 0;
    int valuePx = 0;
    int edges = 0, edgeLeft = 0, edgeRight = 0;
    double temperature = 0;
    bool input1 = false, input2 = false;
    bool inTolerance = false;
};

// The polls of one interval: the last one whole, and last/min/max/mean of the value.
class IntervalStats {
  public:
    void Add(const PollSample& s);
    long long Polls() const { return polls_; }
    void Clear() { *this = IntervalStats{}; }
    // The values message: seq, time, polls, dropped (messages the buffer lost just before
    // this one), value_mm and value_px each with last/min/max/mean, edges, temperature_c,
    // inputs and in_tolerance of the last poll. Only for an interval with a poll.
    std::string ValuesJson(long long seq, long long timeMs, long long dropped) const;

  private:
    long long polls_ = 0;
    PollSample last_;
    double minMm_ = 0, maxMm_ = 0, sumMm_ = 0;
    int minPx_ = 0, maxPx_ = 0;
    double sumPx_ = 0;
};

// "2026-12-17T13:01:02.345Z": milliseconds since 1970, UTC.
std::string IsoTimeUtc(long long timeMs);

// An event: "link lost", "reconnected" or "sensor error", with the reason and the sensor's
// address.
std::string EventJson(std::string_view event, std::string_view reason, std::string_view target,
                      long long timeMs, long long dropped);

}  // namespace kvor::cli

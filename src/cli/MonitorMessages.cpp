/*
 * Sums up the polls of an interval and writes the monitor's messages as JSON text.
 * IntervalStats::Add folds each sample into running figures, and ValuesJson writes them out beside
 * the last sample; EventJson writes the link events. Both stamp their time through IsoTimeUtc. The
 * figures run on until Clear, so the caller clears them between intervals.
 */
#include "cli/MonitorMessages.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "cli/Cli.h"

namespace kvor::cli {

namespace {

// std::to_chars gives the shortest text that reads back as the same double, with a point whatever
// the locale. It writes no terminator, so r.ptr marks the end.
void AddNumber(std::string& s, double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

void AddInt(std::string& s, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

}  // namespace

void IntervalStats::Add(const PollSample& s) {
    // The first poll seeds the extremes; otherwise the initial zeros would count, and a single
    // poll of 5.2 would report a minimum of 0.
    if (polls_ == 0) {
        minMm_ = maxMm_ = s.valueMm;
        minPx_ = maxPx_ = s.valuePx;
    }
    minMm_ = std::min(minMm_, s.valueMm);
    maxMm_ = std::max(maxMm_, s.valueMm);
    minPx_ = std::min(minPx_, s.valuePx);
    maxPx_ = std::max(maxPx_, s.valuePx);
    sumMm_ += s.valueMm;
    sumPx_ += s.valuePx;
    last_ = s;
    ++polls_;
}

std::string IntervalStats::ValuesJson(long long seq, long long timeMs, long long dropped) const {
    // At least 1, so that no poll means no division by zero.
    const double n = static_cast<double>(std::max<long long>(polls_, 1));
    std::string s = "{\"seq\": ";
    AddInt(s, seq);
    s += ", \"time\": \"" + IsoTimeUtc(timeMs) + "\", \"polls\": ";
    AddInt(s, polls_);
    s += ", \"dropped\": ";
    AddInt(s, dropped);
    s += ", \"value_mm\": {\"last\": ";
    AddNumber(s, last_.valueMm);
    s += ", \"min\": ";
    AddNumber(s, minMm_);
    s += ", \"max\": ";
    AddNumber(s, maxMm_);
    s += ", \"mean\": ";
    AddNumber(s, sumMm_ / n);
    s += "}, \"value_px\": {\"last\": ";
    AddInt(s, last_.valuePx);
    s += ", \"min\": ";
    AddInt(s, minPx_);
    s += ", \"max\": ";
    AddInt(s, maxPx_);
    s += ", \"mean\": ";
    AddNumber(s, sumPx_ / n);
    s += "}, \"edges\": {\"count\": ";
    AddInt(s, last_.edges);
    s += ", \"left\": ";
    AddInt(s, last_.edgeLeft);
    s += ", \"right\": ";
    AddInt(s, last_.edgeRight);
    s += "}, \"temperature_c\": ";
    AddNumber(s, last_.temperature);
    s += ", \"inputs\": {\"input1\": ";
    s += last_.input1 ? "true" : "false";
    s += ", \"input2\": ";
    s += last_.input2 ? "true" : "false";
    s += "}, \"in_tolerance\": ";
    s += last_.inTolerance ? "true" : "false";
    s += "}";
    return s;
}

std::string IsoTimeUtc(long long timeMs) {
    // Stays within 0 to 999 before 1970 too: -1 gives 999, and the next line then gives second -1,
    // so the text ends in 23:59:59.999Z.
    const long long ms = ((timeMs % 1000) + 1000) % 1000;
    const std::time_t seconds = static_cast<std::time_t>((timeMs - ms) / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buf;
}

std::string EventJson(std::string_view event, std::string_view reason, std::string_view target,
                      long long timeMs, long long dropped) {
    std::string s = "{\"time\": \"" + IsoTimeUtc(timeMs) + "\", \"event\": " + JsonString(event) +
                    ", \"reason\": " + JsonString(reason) + ", \"target\": " + JsonString(target) +
                    ", \"dropped\": ";
    AddInt(s, dropped);
    return s + "}";
}

}  // namespace kvor::cli

/*
 * Formats a broken-down time as date or time text; the overloads without an argument take the
 * current local time from LocalNow.
 */
#include "core/DateTime.h"

#include <cstdio>

namespace kvor::core {

namespace {

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
#if defined(_WIN32)
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    return t;
}

}  // namespace

std::string DateStr(const std::tm& t) {
    char text[48];
    // tm_mon counts from 0 and tm_year from 1900, so 0 and 124 print as 01 and 2024.
    std::snprintf(text, sizeof text, "%02ld-%02d-%04ld", t.tm_mon + 1L, t.tm_mday,
                  t.tm_year + 1900L);
    return text;
}

std::string TimeStr(const std::tm& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string DateStr() { return DateStr(LocalNow()); }

std::string TimeStr() { return TimeStr(LocalNow()); }

}  // namespace kvor::core

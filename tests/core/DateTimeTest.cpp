/*
 * Checks the texts of DateStr and TimeStr in two ways. Fixed std::tm values, built by At, are
 * compared with the whole expected text. The overloads without an argument have no predictable
 * result, so HasShape checks their pattern and the leading number is held to an upper bound.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/DateTime.h"

namespace kvor::core {
namespace {

// Fields are stored without normalising, so second 60 stays 60. June 2015 becomes tm_year 115 and
// tm_mon 5.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(DateTime, TextsArePaddedMonthFirstAndOnThe24HourClock) {
    struct Case {
        std::tm when;
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {At(2015, 6, 17, 9, 5, 3), "06-17-2015", "09:05:03"},
        {At(2000, 1, 1, 0, 0, 0), "01-01-2000", "00:00:00"},
        {At(1999, 12, 31, 23, 59, 59), "12-31-1999", "23:59:59"},
        {At(2024, 2, 29, 13, 0, 60), "02-29-2024", "13:00:60"},  // leap second as given
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateStr(c.when), c.date);
        EXPECT_EQ(TimeStr(c.when), c.time);
    }
}

// 'd' stands for a digit, any other character for itself.
bool HasShape(const std::string& text, const std::string& shape) {
    // Equal lengths keep shape[i] in range below.
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // std::isdigit is undefined for negative values other than EOF, hence the cast.
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

TEST(DateTime, NowHasTheSameShape) {
    const std::string date = DateStr();
    const std::string time = TimeStr();
    EXPECT_TRUE(HasShape(date, "dd-dd-dddd")) << date;
    EXPECT_TRUE(HasShape(time, "dd:dd:dd")) << time;
    EXPECT_LE(std::stoi(date.substr(0, 2)), 12) << date;  // month first
    EXPECT_LE(std::stoi(time.substr(0, 2)), 23) << time;
}

}  // namespace
}  // namespace kvor::core

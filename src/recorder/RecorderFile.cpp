#include "recorder/RecorderFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/DateTime.h"

namespace kvor::recorder {

namespace {
constexpr std::string_view kMicro = "\xB5";  // "µ" in Windows-1252

// Shortest decimal text that reads back as the same number, with a '.' whatever the locale.
std::string Decimal(double v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

bool Append(const std::string& path, const std::string& bytes, std::string* why) {
    auto fail = [why](int error) {
        if (why) *why = std::strerror(error != 0 ? error : EIO);
        return false;
    };
    // A full disk may take part of the row: the file is cut back to its whole rows, so that
    // it stays a valid recording of the rows so far.
    std::error_code ec;
    const std::uintmax_t before = std::filesystem::exists(path, ec)
                                      ? std::filesystem::file_size(path, ec)
                                      : std::uintmax_t{0};
    const bool sized = !ec;
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return fail(errno);
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int writeError = errno;
    errno = 0;
    const bool closed = std::fclose(f) == 0;  // buffered bytes reach the file here
    const int closeError = errno;
    if (written && closed) return true;
    fail(!written ? writeError : closeError);
    if (sized) {
        std::filesystem::resize_file(path, before, ec);
        // Not cut back: the row may stand in the file in part, and the message says so.
        if (ec && why) *why += "; the file may end in a part of the row (" + ec.message() + ")";
    }
    return false;
}
}  // namespace

RecorderHeader NewRecorderHeader(const services::CalibrationHeader& calib, double intervalSeconds,
                                 std::uint16_t sampleCount) {
    RecorderHeader h;
    h.date = core::DateStr();
    h.time = core::TimeStr();
    h.intervalSeconds = intervalSeconds;
    h.sampleCount = sampleCount;
    h.umOffset = calib.umOffset;
    h.umSlope = calib.umSlope;
    return h;
}

std::string RecorderHeaderText(const RecorderHeader& h, std::uint16_t rs232Mode) {
    const double interval = rs232Mode == 1 ? 0.0 : h.intervalSeconds;
    std::string t;
    t += "Date:\t" + h.date + "\r\n";
    t += "Time:\t" + h.time + "\r\n";
    t += "Time-Increment[s]:\t" + Decimal(interval) + "\r\n";
    t += "Number of Samples:\t" + std::to_string(h.sampleCount) + "\r\n";
    t += "Offset-Value [" + std::string(kMicro) + "m]:\t" + std::to_string(h.umOffset) + "\r\n";
    t += "Slope-Value [" + std::string(kMicro) + "m/pixel]:\t" + Decimal(h.umSlope / 16384.0) +
         "\r\n";
    t += "TIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[um]\r\n";
    return t;
}

std::string RecorderRowText(std::string_view time, const measure::MeasurementFrame& f) {
    char row[96];
    std::snprintf(row, sizeof row, "%.*s\t%i\t%i\t%i\t%i\t%i\r\n", static_cast<int>(time.size()),
                  time.data(), f.value, f.edgeLeft, f.edgeRight, f.edgeCount,
                  static_cast<std::int32_t>(f.valueUm));
    return row;
}

bool WriteRecorderHeader(const std::string& path, const RecorderHeader& h, std::uint16_t mode,
                         std::string* why) {
    return Append(path, RecorderHeaderText(h, mode), why);
}

bool AppendRecorderRow(const std::string& path, std::string_view time,
                       const measure::MeasurementFrame& f, std::string* why) {
    return Append(path, RecorderRowText(time, f), why);
}

}  // namespace kvor::recorder

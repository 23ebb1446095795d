#pragma once
// Reading a recording back: a recorder file, a `kvor-cli measure` CSV or JSONL file, or the
// window's roll-history CSV, each into one series of values over time. The reader only
// reads; a file it cannot take whole gives the line and the reason.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvor::recorder {

enum class RecordingKind { RecorderFile, MeasureCsv, MeasureJsonl, RollHistory };

struct Recording {
    RecordingKind kind = RecordingKind::RecorderFile;
    std::string unit;           // "mm" or "pixel"
    std::vector<double> time;   // seconds since the first row
    std::vector<double> value;  // in `unit`; rows without a measurement are left out
    std::size_t rows = 0;       // rows read, with those left out
    std::string start;          // when the first row was taken, as the file gives it
    // The tolerance limits where the file carries them (the roll history's band).
    std::optional<double> lowerLimit, upperLimit;
};

struct ReadError {
    std::size_t line = 0;  // 1 for the first line; 0 when the file could not be read at all
    std::string why;
};

// What a file kind is called in messages ("recorder file", ...).
const char* KindName(RecordingKind kind);

// Reads the bytes of a file; false with `error` set when they are not one of the four kinds
// or a line of them does not parse.
bool ReadRecording(std::string_view bytes, Recording& out, ReadError& error);
// Reads the file at `path` (at most 512 MiB).
bool ReadRecordingFile(const std::string& path, Recording& out, ReadError& error);

// Count, mean, sample standard deviation, least and largest value, and the process
// capability against the tolerance limits: Cp = (upper - lower) / 6s and
// Cpk = min(upper - mean, mean - lower) / 3s, where s > 0 and both limits are known.
struct Statistics {
    std::size_t count = 0;
    double mean = 0, deviation = 0, min = 0, max = 0;
    std::optional<double> cp, cpk;
};
Statistics ComputeStatistics(const double* values, std::size_t count,
                             std::optional<double> lowerLimit, std::optional<double> upperLimit);

}  // namespace kvor::recorder

/*
 * Turns the text of a saved recording into a list of times and values, and computes statistics
 * over such values. ReadRecordingFile loads the bytes and hands them to ReadRecording, which cuts
 * them into lines and picks one of four parsers by how the first line starts. The parsers share
 * one Reader, which fills the caller's Recording and, on the first bad line, records the line
 * number and reason and gives up. The lines and fields are views into the loaded bytes, so those
 * bytes must stay in place until parsing ends. Rows without a measurement count as rows but add no
 * point, so there can be fewer points than rows.
 */
#include "recorder/RecordingReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>

namespace kvor::recorder {

namespace {

// 512 * 2^20 = 536870912 bytes; a file of exactly this size is still accepted. The message in
// ReadRecordingFile spells the limit out, so change both together.
constexpr std::uint64_t kMaxFileBytes = 512ull << 20;

// The file's lines without their line ends (LF or CR LF); `ended` tells whether the last
// line had its line end.
struct Lines {
    // Views into the caller's bytes, not copies: they dangle once that buffer goes.
    std::vector<std::string_view> lines;
    bool ended = true;
};

// Text after the last LF becomes a line of its own and clears `ended`; a final LF adds no empty
// line. "a\r\nb" gives "a" and "b" with ended false, "a\n" gives just "a" with ended true, and
// empty input gives no lines.
Lines SplitLines(std::string_view bytes) {
    Lines l;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        std::string_view line = bytes.substr(start, end == std::string_view::npos ? end : end - start);
        if (end == std::string_view::npos) l.ended = false;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        l.lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return l;
}

// Keeps empty fields, so n separators give n + 1 fields: "a,,b" gives three, and an empty line
// gives one empty field. Quotes have no meaning here. The parsers rely on the exact count to
// detect damaged rows.
std::vector<std::string_view> Split(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return fields;
        start = end + 1;
    }
}

// Succeeds only when the whole text is one finite number. from_chars takes no leading plus, so
// that is removed first; it does accept "inf" and "nan", which isfinite refuses. After a failure v
// may hold a partial result ("1.5x" leaves 1.5), so use it only when this returns true.
bool Number(std::string_view text, double& v) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() &&
           std::isfinite(v);
}

// Whole text, base 10, with an optional minus but no plus. A number too large for long long fails
// through ec instead of wrapping.
bool Integer(std::string_view text, long long& v) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Shows a piece of a line in a message: printable ASCII, at most 40 characters.
std::string Shown(std::string_view text) {
    std::string s;
    // Bytes from 0x80 up fail this test whether char is signed (negative) or unsigned (above
    // 0x7E), so they show as '?' on either kind of platform.
    for (char c : text.substr(0, 40)) s += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (text.size() > 40) s += "...";
    return "'" + s + "'";
}

// HH:MM:SS as seconds of the day.
bool ClockTime(std::string_view text, double& seconds) {
    long long h, m, s;
    // The length test comes first because the indexing and substr calls after it need eight
    // characters. The negative checks matter because Integer accepts a sign: "-1:00:00" has the
    // right shape and gives h = -1.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':' || !Integer(text.substr(0, 2), h) ||
        !Integer(text.substr(3, 2), m) || !Integer(text.substr(6, 2), s) || h > 23 || m > 59 ||
        s > 59 || h < 0 || m < 0 || s < 0)
        return false;
    seconds = double(h * 3600 + m * 60 + s);
    return true;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end. For 1970-01-01 this gives y = 1969, era 4, yoe 369, doy 306 and
    // doe 135080; 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted by 399 first to round down;
    // yoe then stays within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Maps March to 0 and February to 11. Five months from March on have 153 days, and (153 *
    // month + 2) / 5 gives the days before a month: 0 for March, 31 for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// YYYY-MM-DDTHH:MM:SS[.mmm]Z as seconds since 1970.
bool IsoTime(std::string_view text, double& seconds) {
    long long y, mo, d;
    double clock;
    // Twenty characters is the form without a fraction, and checking that first keeps the fixed
    // positions in range. The numbers are compared only after their Integer call has set them.
    if (text.size() < 20 || text.back() != 'Z' || text[4] != '-' || text[7] != '-' ||
        text[10] != 'T' || !Integer(text.substr(0, 4), y) || !Integer(text.substr(5, 2), mo) ||
        !Integer(text.substr(8, 2), d) || mo < 1 || mo > 12 || d < 1 || d > 31 ||
        !ClockTime(text.substr(11, 8), clock))
        return false;
    double fraction = 0;
    // What stands between the seconds and the closing Z: empty, or a point with digits.
    const std::string_view rest = text.substr(19, text.size() - 20);
    if (!rest.empty()) {
        long long ms;
        if (rest.front() != '.' || !Integer(rest.substr(1), ms) || ms < 0) return false;
        // Scaled by the number of digits, so the fraction need not have three: ".250" gives 250 /
        // 10^3 = 0.25 and ".5" gives 5 / 10 = 0.5.
        fraction = double(ms) / std::pow(10.0, double(rest.size() - 1));
    }
    seconds = double(DaysFromCivil(y, unsigned(mo), unsigned(d))) * 86400.0 + clock + fraction;
    return true;
}

std::string UtcText(long long ms) {
    // Both divisions round down for times before 1970 too: -1 ms becomes second -1 and day -1,
    // which leaves inDay = 86399, or 23:59:59. Milliseconds are dropped.
    const long long secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    long long days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    const long long inDay = secs - days * 86400;
    // Civil date from days (the inverse of DaysFromCivil).
    days += 719468;
    // For day 1 after the epoch, days is 719469 here: era 4, doe 135081, yoe 369, doy 307, mp 10,
    // which gives d = 2, m = 1 and y = 1970.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    // Takes the leap days out of doe before dividing by 365; without that, the last days of long
    // spans would land in the following year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the previous year, so they get it back here.
    const long long y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld UTC", y, m, d,
                  inDay / 3600, inDay / 60 % 60, inDay % 60);
    return buf;
}

// Keeps references to the caller's result and error, so both must outlive it. When a parser fails,
// the result may already hold rows read before the bad line.
class Reader {
  public:
    Reader(Recording& out, ReadError& error) : out_(out), error_(error) {}

    // Returns false so that a parser can report and leave in one statement. Line numbers count
    // from 1, so callers pass index + 1; ReadRecordingFile uses 0 for errors about the file as a
    // whole.
    bool Fail(std::size_t line, std::string why) {
        error_ = {line, std::move(why)};
        return false;
    }

    bool RecorderFile(const Lines& l);
    bool MeasureCsv(const Lines& l);
    // kvor-cli measure's rows, time in ms since the epoch: in mm when any row has a value in
    // mm, else in pixels; a row without a value (0 pixels) is left out.
    void TakeMeasureRows(const std::vector<double>& ms, const std::vector<double>& px,
                         const std::vector<double>& mm);
    bool MeasureJsonl(const Lines& l);
    bool RollHistory(const Lines& l);

  private:
    // A line that is the file's last and has no line end: the file was cut while written.
    std::string Cut(const Lines& l, std::size_t index) const {
        return index + 1 == l.lines.size() && !l.ended ? " (the file ends inside this line)" : "";
    }

    Recording& out_;
    ReadError& error_;
};

// Expects six header lines in fixed order, then the column titles, then the rows. The rows are
// first collected with whole-second times, because their place within a second depends on how many
// rows share it.
bool Reader::RecorderFile(const Lines& l) {
    out_.kind = RecordingKind::RecorderFile;
    struct Label {
        std::string_view prefix;
        const char* what;
    };
    static constexpr Label kLabels[] = {
        {"Date:\t", "the date"},
        {"Time:\t", "the time"},
        {"Time-Increment[s]:\t", "the time increment"},
        {"Number of Samples:\t", "the number of samples"},
        {"Offset-Value [", "the offset"},
        {"Slope-Value [", "the slope"},
    };
    std::string_view values[6];
    for (std::size_t i = 0; i < 6; ++i) {
        if (i >= l.lines.size()) return Fail(i + 1, std::string("missing header line: ") + kLabels[i].what);
        const std::string_view line = l.lines[i];
        // The first four labels end right where the value starts. The last two carry a unit in
        // brackets, so their value starts three characters after the "]" of "]:\t".
        std::size_t at = std::string_view::npos;
        if (line.substr(0, kLabels[i].prefix.size()) == kLabels[i].prefix)
            at = i < 4 ? kLabels[i].prefix.size() : line.find("]:\t");
        if (at == std::string_view::npos)
            return Fail(i + 1, "expected " + std::string(kLabels[i].what) + ", found " + Shown(line));
        values[i] = line.substr(i < 4 ? at : at + 3);
    }
    // Checks the four numeric headers, including those whose value is not used further. That is
    // why the two Number calls below need no check of their own.
    double number = 0;
    for (std::size_t i = 2; i < 6; ++i) {
        if (!Number(values[i], number))
            return Fail(i + 1, std::string(kLabels[i].what) + " is not a number: " + Shown(values[i]));
    }
    double slope = 0, increment = 0;
    Number(values[5], slope);
    Number(values[2], increment);
    double startClock = 0;
    if (!ClockTime(values[1], startClock))
        return Fail(2, "the time is not HH:MM:SS: " + Shown(values[1]));
    out_.start = std::string(values[0]) + " " + std::string(values[1]);
    if (l.lines.size() < 7 ||
        l.lines[6] != "TIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[um]")
        return Fail(7, "expected the column titles TIME, M-VALUE, E-LEFT, E-RIGHT, EDGES, M-VAL[um]");
    // The slope decides unit and column together: above 0 the M-VAL[um] column is used, divided by
    // 1000 for mm, otherwise M-VALUE in pixels. The choice of value in the row loop must match
    // this test.
    out_.unit = slope > 0 ? "mm" : "pixel";
    double first = 0, previous = 0, days = 0;
    std::vector<double> second;  // of each row, from the first
    std::vector<double> value;   // NaN: no measurement
    for (std::size_t i = 7; i < l.lines.size(); ++i) {
        const std::string_view line = l.lines[i];
        // One empty line at the very end is tolerated; anywhere else it fails the field count
        // below, as it splits into one field.
        if (line.empty() && i + 1 == l.lines.size()) break;
        const auto f = Split(line, '\t');
        if (f.size() != 6)
            return Fail(i + 1, std::to_string(f.size()) + " fields where a row has 6" + Cut(l, i));
        double clock;
        if (!ClockTime(f[0], clock))
            return Fail(i + 1, "the time is not HH:MM:SS: " + Shown(f[0]) + Cut(l, i));
        long long v[5];
        static constexpr const char* kNames[] = {"M-VALUE", "E-LEFT", "E-RIGHT", "EDGES", "M-VAL[um]"};
        for (std::size_t k = 0; k < 5; ++k) {
            // The first four columns must fit an unsigned 16-bit number, the last a signed 32-bit
            // one.
            const bool ok = Integer(f[k + 1], v[k]) &&
                            (k == 4 ? v[k] >= INT32_MIN && v[k] <= INT32_MAX
                                    : v[k] >= 0 && v[k] <= 65535);
            if (!ok)
                return Fail(i + 1, std::string(kNames[k]) + " is not a number in its range: " +
                                       Shown(f[k + 1]) + Cut(l, i));
        }
        // A recording that runs past midnight goes on counting.
        if (out_.rows == 0) {
            first = previous = clock;
        } else if (clock < previous) {
            // A clock that steps back counts as one midnight. With rows at 23:59:59 and 00:00:01,
            // first is 86399 and days becomes 86400, so the second row lies at 1 + 86400 - 86399 =
            // 2 seconds.
            days += 86400;
        }
        // Holds the bare clock reading without the added days; otherwise the rows after midnight
        // would each look like another step back.
        previous = clock;
        ++out_.rows;
        second.push_back(clock + days - first);
        // An M-VALUE of 0 is kept as NaN for now, so that the row still takes its place among the
        // rows of its second.
        value.push_back(v[0] == 0 ? std::nan("")
                                  : (slope > 0 ? double(v[4]) / 1000.0 : double(v[0])));
    }
    // The clock has whole seconds: the rows of one second are spread over it, one time
    // increment apart (evenly when triggered, or when more rows came than the increment
    // allows), so a fast recording is not drawn as strokes on the seconds.
    for (std::size_t begin = 0, end = 0; begin < second.size(); begin = end) {
        while (end < second.size() && second[end] == second[begin]) ++end;
        // At least 1, since the row at begin equals itself. With an increment of 0.1 s, ten rows
        // fill the second exactly and keep 0.1; with 0.25 s, five rows would need 1.25 s and get 1
        // / 5 = 0.2 instead. Either way the last offset stays below 1, so times do not run into
        // the next second.
        const std::size_t n = end - begin;
        const double step =
            increment > 0 && double(n) * increment <= 1.0 ? increment : 1.0 / double(n);
        for (std::size_t k = 0; k < n; ++k) {
            // Skipped only here, after the step was worked out, so a missing measurement leaves a
            // gap and does not shift its neighbours.
            if (std::isnan(value[begin + k])) continue;  // no measurement
            out_.time.push_back(second[begin + k] + double(k) * step);
            out_.value.push_back(value[begin + k]);
        }
    }
    return true;
}

// Finds its columns by name, so others may stand beside them, but a row must have as many fields
// as the title line. Empty lines are skipped.
bool Reader::MeasureCsv(const Lines& l) {
    out_.kind = RecordingKind::MeasureCsv;
    const auto names = Split(l.lines[0], ',');
    std::map<std::string_view, std::size_t> column;
    // If a name appears twice, the later column is used.
    for (std::size_t i = 0; i < names.size(); ++i) column[names[i]] = i;
    for (const char* needed : {"time_ms", "value_px", "value_mm"}) {
        if (!column.count(needed))
            return Fail(1, std::string("no column ") + needed + " in the title line");
    }
    const std::size_t tc = column["time_ms"], pc = column["value_px"], mc = column["value_mm"];
    std::vector<double> px, mm, ms;
    for (std::size_t i = 1; i < l.lines.size(); ++i) {
        if (l.lines[i].empty()) continue;
        const auto f = Split(l.lines[i], ',');
        if (f.size() != names.size())
            return Fail(i + 1, std::to_string(f.size()) + " fields where the title line names " +
                                   std::to_string(names.size()) + Cut(l, i));
        double t, p, m;
        if (!Number(f[tc], t)) return Fail(i + 1, "time_ms is not a number: " + Shown(f[tc]) + Cut(l, i));
        if (!Number(f[pc], p)) return Fail(i + 1, "value_px is not a number: " + Shown(f[pc]) + Cut(l, i));
        if (!Number(f[mc], m)) return Fail(i + 1, "value_mm is not a number: " + Shown(f[mc]) + Cut(l, i));
        ms.push_back(t), px.push_back(p), mm.push_back(m);
    }
    TakeMeasureRows(ms, px, mm);
    return true;
}

// One JSON object of numbers (and true, false, null, strings, which are skipped) as kvor-cli
// writes a row; false with the reason when the line is not one.
bool ParseFlatObject(std::string_view s, std::map<std::string, double>& fields, std::string& why) {
    // The cursor shared by the helpers below; each moves it past what it has read.
    std::size_t i = 0;
    auto ws = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    };
    // Reads a quoted text from its opening quote and leaves the cursor behind the closing one. A
    // backslash just keeps the character after it, so an escaped quote does not end the text, and
    // \n yields the letter n. False when the text does not start with a quote or never closes.
    auto text = [&](std::string& out) {
        if (i >= s.size() || s[i] != '"') return false;
        for (++i; i < s.size() && s[i] != '"'; ++i) {
            if (s[i] == '\\' && ++i >= s.size()) return false;
            out += s[i];
        }
        return i++ < s.size();
    };
    ws();
    if (i >= s.size() || s[i++] != '{') return why = "not a JSON object", false;
    ws();
    // An empty object is valid here; MeasureJsonl then refuses the row for its missing numbers.
    if (i < s.size() && s[i] == '}') return ++i, ws(), i == s.size() || (why = "text after the object", false);
    for (;;) {
        ws();
        std::string key;
        if (!text(key)) return why = "a name in quotes expected", false;
        ws();
        if (i >= s.size() || s[i++] != ':') return why = "':' expected after \"" + key + "\"", false;
        ws();
        if (i < s.size() && s[i] == '"') {
            std::string ignored;
            if (!text(ignored)) return why = "a text without its closing quote", false;
        } else {
            // Nested values are refused by this simple cut: in {"a":[1,2]} the token is "[1",
            // which is not a number. An empty token fails the same way.
            const std::size_t start = i;
            while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ' ') ++i;
            const std::string_view token = s.substr(start, i - start);
            double v;
            // Accepted but not stored, so a needed field that is null is later reported as having
            // no number.
            if (token == "true" || token == "false" || token == "null") {
            } else if (Number(token, v)) {
                // When a name is repeated, the last number stands.
                fields[key] = v;
            } else {
                return why = "\"" + key + "\" has no value that is a number: " + Shown(token), false;
            }
        }
        ws();
        if (i >= s.size()) return why = "the object is not closed", false;
        if (s[i] == '}') break;
        if (s[i++] != ',') return why = "',' or '}' expected", false;
    }
    // The loop leaves the cursor on the closing brace; only blanks may follow it.
    ++i;
    ws();
    return i == s.size() || (why = "text after the object", false);
}

bool Reader::MeasureJsonl(const Lines& l) {
    out_.kind = RecordingKind::MeasureJsonl;
    std::vector<double> px, mm, ms;
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
        if (l.lines[i].empty()) continue;
        std::map<std::string, double> f;
        std::string why;
        if (!ParseFlatObject(l.lines[i], f, why)) return Fail(i + 1, why + Cut(l, i));
        // Must come before the lookups below, since operator[] on a map would add a missing name
        // with the value 0.
        for (const char* needed : {"time_ms", "value_px", "value_mm"}) {
            if (!f.count(needed)) return Fail(i + 1, std::string("no number \"") + needed + "\"" + Cut(l, i));
        }
        ms.push_back(f["time_ms"]), px.push_back(f["value_px"]), mm.push_back(f["value_mm"]);
    }
    TakeMeasureRows(ms, px, mm);
    return true;
}

void Reader::TakeMeasureRows(const std::vector<double>& ms, const std::vector<double>& px,
                             const std::vector<double>& mm) {
    // Settled over all rows before the first value is stored, because one unit holds for the whole
    // recording: a single row in mm switches every row to its mm value.
    bool calibrated = false;
    for (double m : mm) calibrated = calibrated || m != 0.0;
    out_.unit = calibrated ? "mm" : "pixel";
    out_.rows = ms.size();
    // The three lists have equal length and may be empty when the input had no data rows; front()
    // must not be called then.
    if (!ms.empty()) out_.start = UtcText(static_cast<long long>(ms.front()));
    for (std::size_t i = 0; i < ms.size(); ++i) {
        if (px[i] == 0) continue;
        // Time runs from the first row even when that row has no value: rows at 1000 ms (0 pixels)
        // and 1500 ms give a single point at 0.5 s.
        out_.time.push_back((ms[i] - ms.front()) / 1000.0);
        out_.value.push_back(calibrated ? mm[i] : px[i]);
    }
}

bool Reader::RollHistory(const Lines& l) {
    out_.kind = RecordingKind::RollHistory;
    const auto names = Split(l.lines[0], ',');
    // 0 stands for "column not found". That works because the search starts at column 2:
    // ReadRecording has already matched the first two titles.
    std::size_t value = 0, upper = 0, lower = 0;
    std::string_view unit;
    for (std::size_t i = 2; i < names.size(); ++i) {
        const std::string_view n = names[i];
        auto starts = [n](std::string_view p) { return n.substr(0, p.size()) == p; };
        // "Value " is six characters long, so the unit keeps its brackets: "Value [mm]" gives
        // "[mm]". A unit other than that is treated as pixels.
        if (starts("Value [")) value = i, unit = n.substr(6);
        if (starts("Upper band [")) upper = i;
        if (starts("Lower band [")) lower = i;
    }
    if (value == 0) return Fail(1, "no column \"Value [...]\" in the title line");
    out_.unit = unit == "[mm]" ? "mm" : "pixel";
    double first = 0;
    for (std::size_t i = 1; i < l.lines.size(); ++i) {
        if (l.lines[i].empty()) continue;
        const auto f = Split(l.lines[i], ',');
        if (f.size() != names.size())
            return Fail(i + 1, std::to_string(f.size()) + " fields where the title line names " +
                                   std::to_string(names.size()) + Cut(l, i));
        double t, v;
        if (!IsoTime(f[0], t))
            return Fail(i + 1, "the time is not YYYY-MM-DDTHH:MM:SS.mmmZ: " + Shown(f[0]) + Cut(l, i));
        if (!Number(f[value], v)) return Fail(i + 1, "the value is not a number: " + Shown(f[value]) + Cut(l, i));
        for (std::size_t band : {upper, lower}) {
            double b;
            // Without such a column the limit is left as it was after the reset in ReadRecording.
            if (band == 0) continue;
            if (!Number(f[band], b))
                return Fail(i + 1, "the band is not a number: " + Shown(f[band]) + Cut(l, i));
            (band == upper ? out_.upperLimit : out_.lowerLimit) = b;  // the newest band holds
        }
        // Counts the row and spots the first one in the same step. This comes before the skip
        // below, so a first row without a measurement still sets the start.
        if (out_.rows++ == 0) {
            first = t;
            out_.start = std::string(f[0]);
        }
        // Zero means "no measurement" only in pixels; in mm it is an ordinary value and is kept.
        if (out_.unit == "pixel" && v == 0) continue;  // no measurement
        out_.time.push_back(t - first);
        out_.value.push_back(v);
    }
    return true;
}

}  // namespace

const char* KindName(RecordingKind kind) {
    switch (kind) {
        case RecordingKind::RecorderFile:
            return "recorder file";
        case RecordingKind::MeasureCsv:
            return "kvor-cli measure CSV";
        case RecordingKind::MeasureJsonl:
            return "kvor-cli measure JSONL";
        case RecordingKind::RollHistory:
            return "roll-history CSV";
    }
    // Reached only for a value that is none of the listed kinds.
    return "recording";
}

bool ReadRecording(std::string_view bytes, Recording& out, ReadError& error) {
    // Clears whatever an earlier read left, so rows and points start from zero. The error is
    // written only on failure.
    out = Recording{};
    // A UTF-8 byte order mark would otherwise stand in front of the first label, and no format
    // would match.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const Lines l = SplitLines(bytes);
    Reader r(out, error);
    if (l.lines.empty() || (l.lines.size() == 1 && l.lines[0].empty()))
        return r.Fail(1, "the file is empty");
    const std::string_view head = l.lines[0];
    auto starts = [head](std::string_view p) { return head.substr(0, p.size()) == p; };
    if (starts("Date:\t")) return r.RecorderFile(l);
    if (starts("time_ms,")) return r.MeasureCsv(l);
    if (starts("{")) return r.MeasureJsonl(l);
    if (starts("Time (UTC),Samples,")) return r.RollHistory(l);
    return r.Fail(1,
                  "not a recording this program writes (a recorder file starts with \"Date:\", "
                  "a kvor-cli measure CSV with \"time_ms,\", its JSONL with \"{\", a roll "
                  "history with \"Time (UTC),Samples,\"); found " + Shown(head));
}

bool ReadRecordingFile(const std::string& path, Recording& out, ReadError& error) {
    // Binary mode, so that the size found below matches the bytes read and line ends arrive
    // unchanged for SplitLines.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = {0, "cannot be opened"};
        return false;
    }
    in.seekg(0, std::ios::end);
    // tellg returns -1 on failure; as an unsigned number that is huge, so the limit below stops it
    // before the buffer is allocated.
    const auto size = static_cast<std::uint64_t>(in.tellg());
    if (size > kMaxFileBytes) {
        error = {0, "larger than 512 MiB"};
        return false;
    }
    in.seekg(0);
    // An empty file reads zero bytes without error and is then refused by ReadRecording as empty.
    std::string bytes(size, '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        error = {0, "cannot be read"};
        return false;
    }
    return ReadRecording(bytes, out, error);
}

// With no values, only the count is set and the pointer is not read. Example: 2, 4, 6 give mean 4,
// m2 = 8 and deviation sqrt(8 / 2) = 2; with limits 0 and 10, cp = 10 / 12 = 0.83 and cpk = min(6,
// 4) / 6 = 0.67.
Statistics ComputeStatistics(const double* values, std::size_t count,
                             std::optional<double> lowerLimit, std::optional<double> upperLimit) {
    Statistics s;
    s.count = count;
    if (count == 0) return s;
    // Welford's running mean and sum of squares: no loss of digits for values far from 0.
    double mean = 0, m2 = 0;
    s.min = s.max = values[0];
    for (std::size_t i = 0; i < count; ++i) {
        const double v = values[i];
        const double delta = v - mean;
        mean += delta / double(i + 1);
        // Needs the distance to the old mean (delta) and to the new one, so the mean must be
        // updated between the two.
        m2 += delta * (v - mean);
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
    }
    s.mean = mean;
    // Divides by count - 1, the sample deviation; a single value has none and gets 0.
    s.deviation = count > 1 ? std::sqrt(m2 / double(count - 1)) : 0.0;
    // Both limits and some spread are needed; otherwise cp and cpk keep their initial state, and a
    // division by zero is avoided when all values are equal.
    if (s.deviation > 0 && lowerLimit && upperLimit) {
        s.cp = (*upperLimit - *lowerLimit) / (6 * s.deviation);
        s.cpk = std::min(*upperLimit - mean, mean - *lowerLimit) / (3 * s.deviation);
    }
    return s;
}

}  // namespace kvor::recorder

// measure, video.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "core/DateTime.h"
#include "core/Ini.h"
#include "measure/Acquisition.h"
#include "measure/FrameView.h"
#include "params/ParameterControls.h"
#include "params/ParameterRules.h"
#include "params/Transfer.h"
#include "recorder/RecorderFile.h"
#include "recorder/Recording.h"
#include "services/Requests.h"

namespace kvor::cli {

namespace {

// Where the rows go: standard output or a file. Each row is written whole as it comes, so
// the file holds every complete row at any moment and never half of one.
//
// A regular file is replaced whole, as the other commands replace theirs: the rows go into a
// new file beside it, which takes the old one's place (Appear) with the first row, so that the
// rows can be followed under the file's name while the run goes on. A run that ends before
// that (the sensor failed, nothing could be written) leaves the old file as it was and removes
// the new one. A device or FIFO is written as it stands, and a file standard output's
// redirection opened (-o /dev/stdout) gets the rows behind what it holds.
class Output {
  public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() {
        if (ownFd_) ::close(fd_);
    }

    // Standard output (empty path) or the file; nothing in the file changes yet.
    bool Open(const std::string& path, bool quiet, std::string& why) {
        path_ = path;
        if (path.empty()) {
            fd_ = quiet ? -1 : STDOUT_FILENO;
            return true;
        }
        struct stat st {};
        const bool exists = ::stat(path.c_str(), &st) == 0;
        const bool inPlace = exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) ||
                                        (S_ISREG(st.st_mode) && core::NamesOpenDescriptor(path)));
        if (!inPlace) {
            if (!replacement_.Create(path, &why)) return false;
            fd_ = replacement_.Descriptor();
            regular_ = true;
            return true;
        }
        // A FIFO only for writing, so that its open waits for a reader; a regular file for
        // reading too: a recorder file's header is rewritten at the end.
        fd_ =
            ::open(path.c_str(), (S_ISREG(st.st_mode) ? O_RDWR : O_WRONLY) | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) {
            why = std::strerror(errno);
            return false;
        }
        ownFd_ = true;
        regular_ = S_ISREG(st.st_mode);
        if (regular_) base_ = end_ = ::lseek(fd_, 0, SEEK_END);
        return true;
    }
    // The run ended before its file took the old one's place: the new file goes again.
    void Abandon() {
        if (replacement_.Descriptor() < 0 || replacement_.Committed()) return;
        replacement_.Discard();
        fd_ = -1;
    }
    // The new file takes the old one's place (once); false with the reason.
    bool Appear(std::string& why) {
        if (replacement_.Descriptor() < 0 || replacement_.Committed()) return true;
        return replacement_.Commit(&why, true);
    }
    // The file's rows on the disk, as the other commands' files are.
    bool Sync(std::string& why) {
        if (!regular_ || ::fsync(fd_) == 0) return true;
        why = std::strerror(errno);
        return false;
    }
    // False with the reason when the text could not be written whole; a part of it that
    // reached the file is taken back.
    bool Write(std::string_view text, std::string& why) {
        if (fd_ < 0) return true;
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;  // Ctrl-C during the write: the row is finished first
            } else {
                why = std::strerror(n < 0 ? errno : EIO);
                if (regular_ && ::ftruncate(fd_, end_) == 0) ::lseek(fd_, end_, SEEK_SET);
                return false;
            }
        }
        end_ += static_cast<off_t>(done);
        return true;
    }
    bool ToFile() const { return !path_.empty(); }
    bool Regular() const { return regular_; }
    std::string Name() const { return ToFile() ? path_ : "standard output"; }
    // Replaces the first `old` bytes this run wrote with `text` and keeps what follows them
    // (a recorder file's header that now gives the real number of rows).
    bool ReplaceStart(std::size_t old, const std::string& text, std::string& why) {
        const std::size_t written = static_cast<std::size_t>(end_ - base_);
        std::string rest(written - std::min(old, written), '\0');
        if (::pread(fd_, rest.data(), rest.size(), base_ + static_cast<off_t>(old)) !=
            static_cast<ssize_t>(rest.size())) {
            why = std::strerror(errno);
            return false;
        }
        const std::string whole = text + rest;
        if (::pwrite(fd_, whole.data(), whole.size(), base_) !=
                static_cast<ssize_t>(whole.size()) ||
            ::ftruncate(fd_, base_ + static_cast<off_t>(whole.size())) != 0) {
            why = std::strerror(errno);
            return false;
        }
        end_ = base_ + static_cast<off_t>(whole.size());
        return true;
    }

  private:
    int fd_ = -1;
    std::string path_;
    core::FileReplacement replacement_;
    bool ownFd_ = false;  // a device, FIFO or redirection's file opened here
    bool regular_ = false;
    off_t base_ = 0;  // where this run's bytes begin in the file
    off_t end_ = 0;   // and where they end
};

void AddInt(std::string& s, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// The shortest text that reads back as the same number, with '.' whatever the locale.
void AddNumber(std::string& s, double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// Jsonl: one object a line; JsonArray: the same objects as the items of the run's JSON
// object (--json without -o).
enum class Format { Csv, Jsonl, Dat, JsonArray };

// One row's fields, in column order, with their CSV and JSON names.
struct Row {
    long long timeMs;
    int edgeCount;                 // shown by no display; the recorder file's EDGES
    const measure::FrameView& px;  // the frame read in pixels
    const measure::FrameView& mm;  // the same frame read in millimetres
    const measure::InputLamps& lamps;
};

constexpr const char* kColumns[] = {
    "time_ms", "value_px", "value_mm", "edge_left",     "edge_right", "edges",  "max_px",
    "min_px",  "max_mm",   "min_mm",   "temperature_c", "input1",     "input2", "in_tolerance"};

std::string CsvHeader() {
    std::string h;
    for (const char* c : kColumns) h += std::string(h.empty() ? "" : ",") + c;
    return h + "\n";
}

void AddRow(std::string& s, Format format, const Row& r, bool first) {
    const bool json = format == Format::Jsonl || format == Format::JsonArray;
    if (format == Format::JsonArray && !first) s += ", ";
    std::size_t column = 0;
    auto name = [&] {
        if (json) {
            s += column == 0 ? "{\"" : ", \"";
            s += kColumns[column];
            s += "\": ";
        } else if (column > 0) {
            s += ',';
        }
        ++column;
    };
    auto integer = [&](long long v) {
        name();
        AddInt(s, v);
    };
    auto number = [&](double v) {
        name();
        AddNumber(s, v);
    };
    integer(r.timeMs);
    integer(r.px.value);
    number(r.mm.valueMm);
    integer(r.px.edgeLeft);
    integer(r.px.edgeRight);
    integer(r.edgeCount);
    number(r.px.maxShown);
    number(r.px.minShown);
    number(r.mm.maxShown);
    number(r.mm.minShown);
    number(r.px.temperature);
    integer(r.lamps.lamp1.value_or(false) ? 1 : 0);
    integer(r.lamps.lamp2.value_or(false) ? 1 : 0);
    integer(r.px.inTolerance ? 1 : 0);
    s += format == Format::JsonArray ? "}" : format == Format::Jsonl ? "}\n" : "\n";
}

// Turns each poll into its row and writes it while the next poll waits for the sensor's
// answer: in that wait's first pass through the event loop, beside the sensor's own work, so
// that reading the frame and writing the row cost the poll rate nothing. A row waits no
// longer than until the next request has gone out; Finish() writes it at once.
class RowWriter {
  public:
    RowWriter(Output& out, Format format, const core::System& sys)
        : out_(out), format_(format), inPixels_(measure::FrameContextOf(sys)), inMm_(inPixels_) {
        // The frame is read as the window reads it with the millimetre switch off and on.
        inPixels_.millimetreMode = false;
        inMm_.millimetreMode = true;
        timer_.setSingleShot(true);
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            Take();
            if (Due()) Write();
        });
    }
    // Takes the frame of a poll; false once a row could not be written.
    bool Add(const measure::MeasurementFrame& frame, long long timeMs) {
        Take();
        if (Due()) Write();
        if (!error_.empty()) return false;
        frame_ = frame;
        timeMs_ = timeMs;
        pending_ = true;
        timer_.start();
        return true;
    }
    // Writes the pending rows now.
    void Finish() {
        Take();
        Write();
    }
    long long Rows() const { return rows_; }
    double Sum() const { return sum_; }
    const std::string& Error() const { return error_; }

  private:
    using Clock = std::chrono::steady_clock;
    struct Held {
        std::size_t end;  // where the row ends in held_
        double valueMm;
    };

    // Rows wait in memory at most this long, and at most this many bytes of them, before
    // they are written together: one write a poll would cost about as much as the poll's own
    // exchange.
    static constexpr double kHoldSeconds = 0.1;
    static constexpr std::size_t kHoldBytes = 64 * 1024;

    // Turns the pending frame into its row, behind the rows that wait.
    void Take() {
        timer_.stop();
        if (!pending_ || !error_.empty()) return;
        pending_ = false;
        const measure::FrameView px = measure::ComputeFrameView(frame_, inPixels_);
        const measure::FrameView mm = measure::ComputeFrameView(frame_, inMm_);
        // The lamps keep what earlier frames set, as the window's do.
        lamps_.Follow(px.lamps);
        if (format_ == Format::Dat)
            held_ += recorder::RecorderRowText(core::TimeStr(), frame_);
        else
            AddRow(held_, format_, Row{timeMs_, frame_.edgeCount, px, mm, lamps_},
                   rows_ + static_cast<long long>(ends_.size()) == 0);
        if (ends_.empty()) heldSince_ = Clock::now();
        ends_.push_back({held_.size(), mm.valueMm});
    }
    bool Due() const {
        return !ends_.empty() &&
               (held_.size() >= kHoldBytes ||
                std::chrono::duration<double>(Clock::now() - heldSince_).count() >= kHoldSeconds);
    }
    // Writes the rows that wait. When they do not fit as a whole into a regular file (which
    // takes back the part that went in), as many whole rows as fit go one by one, and the
    // first one that does not fit is the error's row.
    void Write() {
        if (ends_.empty() || !error_.empty()) return;
        std::string why;
        if (out_.Write(held_, why)) {
            for (const Held& h : ends_) Count(h);
        } else if (!out_.Regular()) {
            error_ = why;  // a stream keeps what went in: nothing is written twice
        } else {
            std::size_t from = 0;
            for (const Held& h : ends_) {
                if (!out_.Write(std::string_view(held_).substr(from, h.end - from), error_)) break;
                Count(h);
                from = h.end;
            }
        }
        held_.clear();
        ends_.clear();
        // With its first row the new file takes the old one's place (rows that fitted before
        // the disk was full too).
        if (rows_ > 0 && !out_.Appear(why) && error_.empty())
            error_ = "the new file could not take the old one's place: " + why;
    }
    void Count(const Held& h) {
        ++rows_;
        sum_ += h.valueMm;
    }

    Output& out_;
    const Format format_;
    measure::FrameContext inPixels_, inMm_;
    measure::InputLamps lamps_{false, false, "IN1"};
    QTimer timer_;
    measure::MeasurementFrame frame_;
    long long timeMs_ = 0;
    bool pending_ = false;
    std::string held_;  // rows not yet written
    std::vector<Held> ends_;
    Clock::time_point heldSince_;
    std::string error_;
    long long rows_ = 0;
    double sum_ = 0.0;
};

// Opens the output before anything reaches the sensor; kExitOk or the file error.
int OpenOutput(Run& run, Output& out, const std::optional<std::string>& option) {
    const std::string path = option ? run.OutputPath(*option) : std::string();
    run.OutputTo(path);
    std::string why;
    if (out.Open(path, run.resultOnly, why)) return kExitOk;
    return run.Fail(kExitFile, "cannot write " + path + ": " + why);
}

// Connects, and reads the parameter set from RAM as the window does on identification:
// every field brought into its range, the video threshold line drawn from it.
int ConnectAndReadSet(Run& run, Output& out) {
    int code = run.Connect();
    if (code == kExitOk) {
        auto& s = run.sensor().Session();
        if (params::ReadParameterSet(s, measure::MemoryTarget::Ram)) {
            params::CorrectParameterSet(s.sys.params, params::PixelCount(s.sys));
            params::SetThresholdLine(s.sys, s.sys.params[params::kVideoThreshold]);
        } else {
            code = run.sensor().FailExchange("reading the parameter set");
        }
    }
    if (code != kExitOk) out.Abandon();
    return code;
}

std::optional<long long> ParseCount(const std::string& text) {
    const auto v = ParseWhole(text);
    if (!v || *v < 1) return std::nullopt;
    return v;
}

struct Range {
    double min, max;
};

std::optional<Range> ParseRange(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const auto lo = ParseNumber(std::string_view(text).substr(0, colon));
    const auto hi = ParseNumber(std::string_view(text).substr(colon + 1));
    if (!lo || !hi || *lo > *hi) return std::nullopt;
    return Range{*lo, *hi};
}

std::string Fixed(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

struct MeasureOptions {
    std::optional<long long> count;
    std::optional<double> duration;
    Format format = Format::Csv;
    std::optional<std::string> output;
    std::optional<Range> check;
};

int ParseMeasure(Run& run, Args& args, MeasureOptions& o) {
    const auto count = args.Value("--count");
    const auto duration = args.Value("--duration");
    const auto format = args.Value("--format");
    o.output = args.Value("-o");
    const auto check = args.Value("--check");
    if (int code = CheckArgs(run, args)) return code;
    if (count && duration) return run.Fail(kExitUsage, "measure: --count or --duration, not both");
    if (count && !(o.count = ParseCount(*count)))
        return run.Fail(kExitUsage,
                        "--count: not a number of rows from 1 up: '" + Printable(*count) + "'");
    if (duration) {
        o.duration = ParseNumber(*duration);
        if (!o.duration || *o.duration <= 0)
            return run.Fail(kExitUsage, "--duration: not a number of seconds above 0: '" +
                                            Printable(*duration) + "'");
    }
    if (run.options.json && !o.output) {
        // The rows are the items of the run's JSON object.
        if (format && *format != "jsonl")
            return run.Fail(kExitUsage, "--format " + Printable(*format) +
                                            " with --json needs -o FILE: without, the rows "
                                            "are part of the JSON object");
        o.format = Format::JsonArray;
    } else if (!format) {
        o.format = run.options.json ? Format::Jsonl : Format::Csv;
    } else if (*format == "csv") {
        o.format = Format::Csv;
    } else if (*format == "jsonl") {
        o.format = Format::Jsonl;
    } else if (*format == "dat") {
        o.format = Format::Dat;
    } else {
        return run.Fail(kExitUsage,
                        "--format: 'csv', 'jsonl' or 'dat', not '" + Printable(*format) + "'");
    }
    if (o.format == Format::Dat && !o.output) {
        return run.Fail(kExitUsage,
                        "--format dat needs -o FILE: the recorder file's header gives the number "
                        "of rows, which is known when the run ends");
    }
    if (o.format == Format::Dat && o.count && *o.count > recorder::kMaxSamples)
        return run.Fail(kExitUsage, "--count: a recorder file (dat) holds at most " +
                                        std::to_string(recorder::kMaxSamples) + " rows");
    if (check && !(o.check = ParseRange(*check)))
        return run.Fail(kExitUsage,
                        "--check: not MIN:MAX in millimetres: '" + Printable(*check) + "'");
    return kExitOk;
}

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// How a run ended, beside a failed poll or row.
enum class Ending {
    Done,         // the rows or the seconds asked for, or the recorder file's limit
    Interrupted,  // Ctrl-C or SIGTERM before that
    FileFull,     // --duration with a recorder file that reached its limit before the time
};

// The result line (rows and their mean) and the check of the mean; the exit code.
int Conclude(Run& run, const MeasureOptions& o, const RowWriter& writer, int code, Ending ending) {
    const long long rows = writer.Rows();
    const double mean = rows > 0 ? writer.Sum() / static_cast<double>(rows) : 0.0;
    run.result = std::to_string(rows) + (rows == 1 ? " row" : " rows");
    if (rows > 0) run.result += ", mean " + Fixed(mean) + " mm";
    // A run cut short is checked by nobody: its mean is not the one asked for.
    bool checkFailed = false;
    if (o.check && code == kExitOk && ending == Ending::Done) {
        checkFailed = rows == 0 || mean < o.check->min || mean > o.check->max;
        run.result += std::string(checkFailed ? ", outside " : ", within ") + Fixed(o.check->min) +
                      ":" + Fixed(o.check->max) + " mm";
    }
    if (ending == Ending::Interrupted && code == kExitOk) {
        run.result += ", interrupted";
        code =
            run.Fail(InterruptedExit(),
                     "interrupted after " + std::to_string(rows) + (rows == 1 ? " row" : " rows") +
                         (o.count ? " of " + std::to_string(*o.count) : std::string()));
    }
    if (ending == Ending::FileFull && code == kExitOk) {
        code = run.Fail(kExitFile, "the recorder file (dat) holds at most " +
                                       std::to_string(recorder::kMaxSamples) +
                                       " rows: it was full before the " + Fixed(*o.duration) +
                                       " s asked for had passed; use --format csv");
    }
    run.JsonField("row_count", std::to_string(rows));
    if (rows > 0) run.JsonField("mean_mm", Fixed(mean));
    if (o.check && code == kExitOk) run.JsonField("within", checkFailed ? "false" : "true");
    // The rows on standard output keep it to themselves; the result line goes beside them.
    if (!run.options.json) run.PrintResult();
    if (code != kExitOk || !checkFailed) return code;
    return run.Fail(kExitCheck, rows == 0 ? "check: no rows, no mean to check"
                                          : "check: the mean " + Fixed(mean) + " mm of " +
                                                std::to_string(rows) + " rows is outside " +
                                                Fixed(o.check->min) + " to " + Fixed(o.check->max) +
                                                " mm");
}

int Measure(Run& run, Args& args) {
    MeasureOptions o;
    if (int code = ParseMeasure(run, args, o)) return code;
    Output out;
    if (int code = OpenOutput(run, out, o.output)) return code;
    const bool dat = o.format == Format::Dat;
    if (dat && !out.Regular()) {
        out.Abandon();
        return run.Fail(kExitUsage, "--format dat needs a regular file: " + Printable(out.Name()) +
                                        " is none, and the header gives the number of rows, "
                                        "which is known when the run ends");
    }
    if (int code = ConnectAndReadSet(run, out)) return code;
    auto& s = run.sensor().Session();
    auto& sys = s.sys;
    // A recorder file ends at the recorder's limit, as a recording does.
    const long long limit =
        o.count.value_or(dat ? recorder::kMaxSamples : std::numeric_limits<long long>::max());

    std::string text, why;
    recorder::RecorderHeader header;
    if (dat) {
        header = recorder::NewRecorderHeader(sys.calib, 0.0, static_cast<std::uint16_t>(limit));
        text = recorder::RecorderHeaderText(header, 0);
    } else if (o.format == Format::Csv) {
        text = CsvHeader();
    }
    const std::size_t headerBytes = text.size();
    if (!out.Write(text, why))
        return run.Fail(kExitFile, "cannot write " + out.Name() + ": " + why);
    if (o.format == Format::JsonArray) run.OpenJsonArray("rows");

    RowWriter writer(out, o.format, sys);
    int code = kExitOk;
    long long polls = 0;
    const double start = s.pump.Now();
    auto timeUp = [&] { return o.duration && s.pump.Now() - start >= *o.duration; };
    while (!StopRequested() && polls < limit && !timeUp()) {
        if (services::RequestMeasurement(s) < 0) {
            if (StopRequested()) break;  // Ctrl-C ended the wait: the rows so far stay
            writer.Finish();
            code = run.sensor().FailExchange("measurement after " + std::to_string(writer.Rows()) +
                                             " rows");
            break;
        }
        ++polls;
        if (!writer.Add(sys.frame, NowMs())) break;
    }
    writer.Finish();
    if (o.format == Format::JsonArray) run.CloseJsonArray();
    Ending ending = Ending::Done;
    if (StopRequested())
        ending = Ending::Interrupted;
    else if (o.duration && polls >= limit && !timeUp())
        ending = Ending::FileFull;
    if (code == kExitOk && !writer.Error().empty())
        code = run.Fail(kExitFile, "cannot write row " + std::to_string(writer.Rows() + 1) +
                                       " to " + out.Name() + ": " + writer.Error());
    // A recorder file ended before its count says how many rows it holds.
    if (dat && writer.Rows() != limit) {
        header.sampleCount = static_cast<std::uint16_t>(writer.Rows());
        if (!out.ReplaceStart(headerBytes, recorder::RecorderHeaderText(header, 0), why) &&
            code == kExitOk)
            code = run.Fail(kExitFile,
                            "cannot write the number of rows into " + out.Name() + ": " + why);
    }
    // A run that ended as asked replaces the file also without a row (its header says so);
    // one that failed or was stopped before its first row leaves the old file as it was.
    if (writer.Rows() == 0 && (code != kExitOk || ending != Ending::Done)) {
        out.Abandon();
    } else if ((!out.Appear(why) || !out.Sync(why)) && code == kExitOk) {
        code = run.Fail(kExitFile, "cannot write " + out.Name() + ": " + why);
    }
    if (out.ToFile()) run.JsonField("file", JsonString(out.Name()));
    return Conclude(run, o, writer, code, ending);
}

int Video(Run& run, Args& args) {
    const auto output = args.Value("-o");
    if (int code = CheckArgs(run, args)) return code;
    Output out;
    if (int code = OpenOutput(run, out, output)) return code;
    if (int code = ConnectAndReadSet(run, out)) return code;
    auto& s = run.sensor().Session();
    const int read = measure::RequestVideo(s) ? kExitOk : run.sensor().FailExchange("video signal");
    if (read != kExitOk) {
        out.Abandon();
        return read;
    }
    // CSV, or with --json and no file the samples as items of the run's object.
    const bool json = run.options.json && !out.ToFile();
    std::string text = json ? "" : "sample,pixel,value,threshold\n";
    for (std::size_t i = 0; i < measure::kVideoSamples; ++i) {
        if (json) text += i ? ", {\"sample\": " : "{\"sample\": ";
        AddInt(text, static_cast<long long>(i));
        text += json ? ", \"pixel\": " : ",";
        AddNumber(text, s.sys.videoXTable[i]);
        text += json ? ", \"value\": " : ",";
        AddInt(text, s.sys.video.samples[i]);
        text += json ? ", \"threshold\": " : ",";
        AddInt(text, s.sys.thresholdLine[i]);
        text += json ? "}" : "\n";
    }
    run.result = "video signal, " + std::to_string(measure::kVideoSamples) + " samples";
    if (json) {
        run.JsonField("samples", "[" + text + "]");
        return kExitOk;
    }
    std::string why;
    if (!out.Write(text, why) || !out.Appear(why))
        return run.Fail(kExitFile, "cannot write " + out.Name() + ": " + why);
    if (out.ToFile()) {
        run.JsonField("file", JsonString(out.Name()));
        if (!run.options.json) run.PrintResult();
    }
    return kExitOk;
}

constexpr Command kCommands[] = {
    {"measure", "[--count N | --duration S] [--format csv|jsonl|dat] [-o FILE] [--check MIN:MAX]",
     "Polls the sensor's measurement back to back, one row a poll, until N rows, S seconds or\n"
     "Ctrl-C. Each row: time_ms (milliseconds since 1970), the value in pixels and in mm, the\n"
     "left and right edge and the number of edges, the held maximum and minimum in pixels and\n"
     "in mm, the temperature, the two input lamps and whether the value is in tolerance, all\n"
     "as the window shows them. csv (the default; jsonl with --json) has a header line; jsonl\n"
     "is one object a line; dat is the window's recorder file (at most 32000 rows). Rows go\n"
     "to standard output or FILE as they come; an existing FILE is replaced with the first\n"
     "row (a run that fails before it leaves the file as it was). The line with the number of\n"
     "rows and their mean goes to standard error when the rows are on standard output.\n"
     "--check MIN:MAX: exit code 7 when the mean value in mm is outside. A failed poll ends\n"
     "the run; the rows so far are kept.",
     Measure},
    {"video", "[-o FILE]",
     "Reads one video signal (256 samples) and writes it as CSV: sample, pixel position,\n"
     "value and the video threshold of the sensor's parameter set.",
     Video},
};

}  // namespace

std::span<const Command> MeasureCommands() { return kCommands; }

}  // namespace kvor::cli

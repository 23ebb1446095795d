/*
 * Turns calls on the UI port into closures that run later on the window's thread. Showing calls
 * enter batch_ through Add, Replace or Gathered, while last_ remembers the newest entry of each
 * part; Flush posts the whole batch as one event. Questions go through Ask, which flushes first
 * and then blocks until the answer is there or the window closes. The batch, its index and the
 * gathering stores have no lock and belong to the calling thread until Flush gives them away; only
 * the mirrored values and the gate are shared between threads.
 */
#include "app/UiRelay.h"

#include <QMetaObject>
#include <algorithm>
#include <string>

#include "core/DateTime.h"

namespace kvor::app {

using core::Ctl;
using core::UiPort;

UiRelay::UiRelay(UiPort& target, QObject* context) : target_(target), context_(context) {}

// Returns null when the part has no entry in this batch or its newest one is of another kind. The
// pointer leads into batch_, so it holds only until the next Add or Flush.
UiRelay::Entry* UiRelay::LastOf(std::uint32_t part, Kind kind) {
    const auto it = last_.find(part);
    if (it == last_.end()) return nullptr;
    Entry& e = batch_[it->second];
    return e.kind == kind ? &e : nullptr;
}

void UiRelay::Add(std::uint32_t part, Kind kind, Op op) {
    // The index is taken before the push, so it is that of the new entry. Indices stay right while
    // the batch grows, where pointers would not.
    last_[part] = batch_.size();
    batch_.push_back({part, kind, std::move(op)});
}

// The queued closure shares ownership of the store, so the caller can go on filling it after the
// entry is queued. Resetting the caller's pointer starts a new store and loses nothing, as the
// closure keeps the old one alive.
template <class T, class Deliver>
T& UiRelay::Gathered(std::shared_ptr<T>& store, std::uint32_t part, Kind kind, Deliver deliver) {
    if (store && LastOf(part, kind)) return *store;
    store = std::make_shared<T>();
    Add(part, kind, [v = store, deliver](UiPort& u) { deliver(u, *v); });
    return *store;
}

// Overwrites in place, so the new call takes the older one's position in the batch. SetText(A),
// SetInt(B), SetText(A) leaves two entries with A's new text first. SetInt(A), SetDimmed(A),
// SetInt(A) leaves three, because the last entry of A was of another kind each time.
void UiRelay::Replace(std::uint32_t part, Kind kind, Op op) {
    if (Entry* e = LastOf(part, kind)) {
        e->op = std::move(op);
        return;
    }
    Add(part, kind, std::move(op));
}

void UiRelay::Flush() {
    if (batch_.empty()) return;
    // Shared, so that copying the posted closure does not copy the entries.
    auto ops = std::make_shared<std::vector<Entry>>(std::move(batch_));
    batch_.clear();
    // The indices point into the batch just given away and must go with it.
    last_.clear();
    // From here on the window's thread reads these stores. Dropping them makes the next call
    // gather in a new one, so both threads never touch the same store.
    rollSamples_.reset();
    rollValues_.reset();
    statusTexts_.reset();
    // Forgotten with the batch, so the first SetRollAxis of the next batch is queued even when the
    // axis is unchanged.
    rollAxis_.reset();
    flushedAt_ = std::chrono::steady_clock::now();
    UiPort* target = &target_;
    // Queued even if the caller is on the window's thread; events posted to one object run in the
    // order they were posted, which keeps the batches in order.
    QMetaObject::invokeMethod(
        context_,
        [ops, target] {
            for (Entry& e : *ops) e.op(*target);
        },
        Qt::QueuedConnection);
}

// Counts from the last flush that had something to hand over. After 0.015 s it returns 0.025;
// after 0.1 s the difference is negative and it returns 0.
double UiRelay::UntilDue() const {
    const double since =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - flushedAt_).count();
    return std::max(0.0, kFlushPeriod - since);
}

void UiRelay::OnWindow(std::function<void()> f) {
    Add(kOtherPart, Kind::Other, [f = std::move(f)](UiPort&) { f(); });
}

void UiRelay::Mirror(Ctl c, int value) {
    // Relaxed order is enough: the value stands alone and announces no other data.
    mirror_[static_cast<std::size_t>(c)].store(value, std::memory_order_relaxed);
}

// Set under the lock, so a thread in Ask cannot miss it between testing its condition and going to
// sleep. Nothing sets it back.
void UiRelay::SetClosing() {
    std::lock_guard lock(gate_->m);
    gate_->closing = true;
    gate_->cv.notify_all();
}

// Must not be called on the window's own thread: it would wait for an event that this same thread
// has to run.
template <class R>
R UiRelay::Ask(std::function<R(UiPort&)> f, R neutral) {
    // What was shown before the question must reach the window first, so that the answer reflects
    // it.
    Flush();
    // The posted closure may still run after this call has returned on closing. It therefore holds
    // the gate and the answer by shared pointer, and `f` must own what it uses rather than refer
    // to the caller's variables.
    std::shared_ptr<Gate> gate = gate_;
    {
        std::lock_guard lock(gate->m);
        if (gate->closing) return neutral;
    }
    auto answer = std::make_shared<std::optional<R>>();
    UiPort* target = &target_;
    QMetaObject::invokeMethod(
        context_,
        [gate, answer, target, f = std::move(f)] {
            R r = f(*target);  // may run a modal dialog: not under the lock
            // The lock covers only storing the answer, which the waiting thread reads under the
            // same lock.
            std::lock_guard lock(gate->m);
            *answer = std::move(r);
            gate->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(gate->m);
    // The condition is tested before sleeping and after each wake-up, so an answer stored early or
    // a spurious wake-up does no harm.
    gate->cv.wait(lock, [&] { return answer->has_value() || gate->closing; });
    // An answer that is already there wins over closing.
    return answer->has_value() ? std::move(**answer) : neutral;
}

// --- the status line and the connection log

void UiRelay::ShowStatus(std::string_view text) {
    // Every text reaches the window, which paces the status line itself: a refusal shown
    // between two polls is not lost in the batch. Texts in a row share one entry (RUN shows
    // one a poll).
    StatusTexts& texts = Gathered(statusTexts_, kStatusPart, Kind::Status,
                                  [](UiPort& u, const StatusTexts& t) {
                                      // The ends cut the joined text apart again: "AB" and "C" are
                                      // stored as "ABC" with ends 2 and 3, giving the pieces 0 to
                                      // 2 and 2 to 3. An empty text repeats the previous end and
                                      // is still shown as empty.
                                      const std::string_view all = t.all;
                                      std::size_t start = 0;
                                      for (const std::size_t end : t.ends) {
                                          u.ShowStatus(all.substr(start, end - start));
                                          start = end;
                                      }
                                  });
    texts.all.append(text);
    texts.ends.push_back(texts.all.size());
}
// Added, never replaced, so each line arrives. It shares the part with the status texts, so a
// status text after it starts a new entry and their order is kept.
void UiRelay::AppendLog(std::string_view text) {
    Add(kStatusPart, Kind::Log, [t = std::string(text)](UiPort& u) { u.AppendLog(t); });
}
void UiRelay::SetErrorColour(bool red) {
    Replace(kStatusPart, Kind::Colour, [red](UiPort& u) { u.SetErrorColour(red); });
}
void UiRelay::SetStatusTooltip(std::string_view text) {
    Replace(kStatusPart, Kind::Tooltip,
            [t = std::string(text)](UiPort& u) { u.SetStatusTooltip(t); });
}
void UiRelay::SetLogTarget(std::string_view target) {
    Add(kStatusPart, Kind::Other, [t = std::string(target)](UiPort& u) { u.SetLogTarget(t); });
}
void UiRelay::ShowConnecting(std::string_view target, double seconds) {
    Add(kStatusPart, Kind::Other,
        [t = std::string(target), seconds](UiPort& u) { u.ShowConnecting(t, seconds); });
}
void UiRelay::HideConnecting() {
    Add(kStatusPart, Kind::Other, [](UiPort& u) { u.HideConnecting(); });
}
void UiRelay::ShowLinkLost(std::string_view text) {
    Add(kStatusPart, Kind::Other, [t = std::string(text)](UiPort& u) { u.ShowLinkLost(t); });
}

// Without clearing the index, SetDouble(A, 1), ClearValues, SetDouble(A, 2) would put the 2 into
// the first entry, and the clearing would then wipe it.
void UiRelay::ClearValues() {
    Add(kOtherPart, Kind::Other, [](UiPort& u) { u.ClearValues(); });
    // A value set after this must come after it, never replace one queued before it.
    last_.clear();
    // Otherwise the next SetRollAxis with the same axis would be left out although the values were
    // cleared in between.
    rollAxis_.reset();
}

void UiRelay::SelectPage(core::Page page) {
    Replace(kPagePart, Kind::Page, [page](UiPort& u) { u.SelectPage(page); });
}
void UiRelay::SetBusyCursor(bool busy) {
    Replace(kCursorPart, Kind::Cursor, [busy](UiPort& u) { u.SetBusyCursor(busy); });
}

// --- controls

void UiRelay::SetDimmed(Ctl c, bool dimmed) {
    Replace(PartOf(c), Kind::Dimmed, [c, dimmed](UiPort& u) { u.SetDimmed(c, dimmed); });
}
void UiRelay::SetVisible(Ctl c, bool visible) {
    Replace(PartOf(c), Kind::Visible, [c, visible](UiPort& u) { u.SetVisible(c, visible); });
}
void UiRelay::SetInt(Ctl c, int value) {
    // Stored at once, so GetInt returns the new value even before the batch has reached the
    // window.
    if (Mirrored(c)) Mirror(c, value);
    Replace(PartOf(c), Kind::Int, [c, value](UiPort& u) { u.SetInt(c, value); });
}
void UiRelay::SetDouble(Ctl c, double value) {
    Replace(PartOf(c), Kind::Double, [c, value](UiPort& u) { u.SetDouble(c, value); });
}
// In the same place as SetInt and SetDouble: whichever comes last shows its value.
void UiRelay::SetEditedInt(Ctl c, int value) {
    if (Mirrored(c)) Mirror(c, value);
    Replace(PartOf(c), Kind::Int, [c, value](UiPort& u) { u.SetEditedInt(c, value); });
}
void UiRelay::SetEditedDouble(Ctl c, double value) {
    Replace(PartOf(c), Kind::Double, [c, value](UiPort& u) { u.SetEditedDouble(c, value); });
}
void UiRelay::SetText(Ctl c, std::string_view text) {
    Replace(PartOf(c), Kind::Text, [c, t = std::string(text)](UiPort& u) { u.SetText(c, t); });
}
void UiRelay::SetItems(Ctl c, const Items& items) {
    Replace(PartOf(c), Kind::Items, [c, items](UiPort& u) { u.SetItems(c, items); });
}
void UiRelay::SetLimits(Ctl c, double minimum, double maximum) {
    Replace(PartOf(c), Kind::Limits,
            [c, minimum, maximum](UiPort& u) { u.SetLimits(c, minimum, maximum); });
}
void UiRelay::SetPrecision(Ctl c, int digits) {
    Replace(PartOf(c), Kind::Precision, [c, digits](UiPort& u) { u.SetPrecision(c, digits); });
}
void UiRelay::SetBackground(Ctl c, std::uint32_t rgb) {
    Replace(PartOf(c), Kind::Background, [c, rgb](UiPort& u) { u.SetBackground(c, rgb); });
}
void UiRelay::SetCaption(Ctl c, std::string_view text) {
    Replace(PartOf(c), Kind::Caption,
            [c, t = std::string(text)](UiPort& u) { u.SetCaption(c, t); });
}
void UiRelay::ShowHelp(Ctl c, std::string_view text) {
    Add(kOtherPart, Kind::Other, [c, t = std::string(text)](UiPort& u) { u.ShowHelp(c, t); });
}
void UiRelay::ToggleHelpBox(Ctl c, std::string_view text) {
    Add(kOtherPart, Kind::Other,
        [c, t = std::string(text)](UiPort& u) { u.ToggleHelpBox(c, t); });
}
void UiRelay::SetVideoScale(double slopeUmPerPixel, double offsetUm) {
    Add(kOtherPart, Kind::Other,
        [slopeUmPerPixel, offsetUm](UiPort& u) { u.SetVideoScale(slopeUmPerPixel, offsetUm); });
}
void UiRelay::ParameterSetSent() {
    Add(kOtherPart, Kind::Other, [](UiPort& u) { u.ParameterSetSent(); });
}
void UiRelay::HideHelpBoxes() {
    Add(kOtherPart, Kind::Other, [](UiPort& u) { u.HideHelpBoxes(); });
}
void UiRelay::SaveSettings() {
    Add(kOtherPart, Kind::Other, [](UiPort& u) { u.SaveSettings(); });
}

// --- graphs

void UiRelay::SetWindowAxis(double minimum, double maximum) {
    Add(kWindowGraphPart, Kind::Other,
        [minimum, maximum](UiPort& u) { u.SetWindowAxis(minimum, maximum); });
}
// Added rather than replaced: each call names one cursor, and a later call for another cursor must
// not push it out. The same goes for the rectangles, which add up.
void UiRelay::SetWindowCursor(int cursor, double x, double y) {
    Add(kWindowGraphPart, Kind::Other,
        [cursor, x, y](UiPort& u) { u.SetWindowCursor(cursor, x, y); });
}
void UiRelay::ClearWindowPlots() {
    Add(kWindowGraphPart, Kind::Other, [](UiPort& u) { u.ClearWindowPlots(); });
}
void UiRelay::AddWindowRectangle(double x0, double y0, double x1, double y1, std::uint32_t rgb) {
    Add(kWindowGraphPart, Kind::Other,
        [x0, y0, x1, y1, rgb](UiPort& u) { u.AddWindowRectangle(x0, y0, x1, y1, rgb); });
}
// Copies all three arrays, since the caller may refill them before the window draws. Each must
// hold at least `count` elements. A newer signal replaces the queued one, so a batch carries just
// one.
void UiRelay::PlotVideo(const std::uint16_t* samples, const std::uint16_t* threshold,
                        const double* xTable, std::size_t count) {
    struct Copy {
        std::vector<std::uint16_t> samples, threshold;
        std::vector<double> x;
    };
    auto copy = std::make_shared<Copy>(Copy{{samples, samples + count},
                                            {threshold, threshold + count},
                                            {xTable, xTable + count}});
    Replace(kVideoPart, Kind::Video, [copy](UiPort& u) {
        u.PlotVideo(copy->samples.data(), copy->threshold.data(), copy->x.data(),
                    copy->samples.size());
    });
}
void UiRelay::SetVideoAxis(double minimum, double maximum) {
    Replace(kVideoAxisPart, Kind::VideoAxis,
            [minimum, maximum](UiPort& u) { u.SetVideoAxis(minimum, maximum); });
}
void UiRelay::SetRollAxis(double minimum, double maximum, int precision, std::string_view name) {
    // The window takes the same axis again as it is; left out, it no longer parts the samples
    // queued before it from those after it.
    if (rollAxis_ && rollAxis_->minimum == minimum && rollAxis_->maximum == maximum &&
        rollAxis_->precision == precision && rollAxis_->name == name)
        return;
    // Remembered before queueing for the comparison above. A changed axis becomes the timeline's
    // newest entry, so the next sample starts a new store and is delivered after it.
    rollAxis_ = RollAxis{minimum, maximum, precision, std::string(name)};
    Replace(kTimelinePart, Kind::RollAxis,
            [minimum, maximum, precision, n = std::string(name)](UiPort& u) {
                u.SetRollAxis(minimum, maximum, precision, n);
            });
}
void UiRelay::SetRollUnits(double mmPerPixel, double mmAtZero) {
    // The same with every frame: passed on when it changes, in order with the samples.
    if (rollUnits_ == std::make_pair(mmPerPixel, mmAtZero)) return;
    // Unlike the roll axis, this outlives the batch, so unchanged units are not sent again after a
    // flush.
    rollUnits_ = {mmPerPixel, mmAtZero};
    Add(kTimelinePart, Kind::RollUnits,
        [mmPerPixel, mmAtZero](UiPort& u) { u.SetRollUnits(mmPerPixel, mmAtZero); });
}
// Has a part of its own, so roll samples and axis changes queued in between do not stop the next
// chart from overwriting the queued one.
void UiRelay::PlotRoll(const double* values, std::size_t count) {
    // RUN draws the whole chart anew with every frame: only the newest content counts.
    Gathered(rollValues_, kRollValuesPart, Kind::RollValues,
             [](UiPort& u, const std::vector<double>& v) { u.PlotRoll(v.data(), v.size()); })
        .assign(values, values + count);
}
void UiRelay::AddRollSample(const double* sample, std::size_t traces) {
    // Every sample goes into the history with the moment it came (not the moment its batch
    // reaches the window): consecutive ones of as many traces travel together.
    if (rollSamples_ && rollSamples_->traces != traces) rollSamples_.reset();
    // After a change of trace count the pointer is empty, so a new entry starts here; the samples
    // gathered before still arrive through their own entry.
    RollSamples& samples = Gathered(rollSamples_, kTimelinePart, Kind::RollSamples,
                                    [](UiPort& u, const RollSamples& r) {
                                        u.AddRollSamples(r.times.data(), r.values.data(),
                                                         r.times.size(), r.traces);
                                    });
    samples.traces = traces;
    // Samples lie one after the other: with two traces, (1, 2) and (3, 4) become 1, 2, 3, 4 with
    // two times. The number of times is therefore the number of samples.
    samples.values.insert(samples.values.end(), sample, sample + traces);
    samples.times.push_back(core::SteadySeconds());
}
void UiRelay::ShowRollChart(bool roll) {
    Replace(kChartChoicePart, Kind::ChartChoice, [roll](UiPort& u) { u.ShowRollChart(roll); });
}

// --- branding and the address history

void UiRelay::SetBrandingColour(std::uint32_t rgb) {
    Add(kOtherPart, Kind::Other, [rgb](UiPort& u) { u.SetBrandingColour(rgb); });
}
void UiRelay::ShowLogo(std::string_view fileName, int left, int top) {
    Add(kOtherPart, Kind::Other,
        [f = std::string(fileName), left, top](UiPort& u) { u.ShowLogo(f, left, top); });
}
void UiRelay::AddBrandingText(const core::BrandingText& text) {
    Add(kOtherPart, Kind::Other, [text](UiPort& u) { u.AddBrandingText(text); });
}
void UiRelay::SetIpHistory(const std::vector<std::string>& entries) {
    Add(kOtherPart, Kind::Other, [entries](UiPort& u) { u.SetIpHistory(entries); });
}

// --- questions

void UiRelay::ShowMessage(std::string_view title, std::string_view text) {
    // Asked rather than queued, so the caller waits until the window's call returns. The bool only
    // gives Ask something to wait for.
    Ask<bool>(
        [t = std::string(title), x = std::string(text)](UiPort& u) {
            u.ShowMessage(t, x);
            return true;
        },
        false);
}
int UiRelay::GetInt(Ctl c) {
    // Neither flushes nor waits. The value is 0 until SetInt, SetEditedInt or Mirror stores one.
    if (Mirrored(c)) return mirror_[static_cast<std::size_t>(c)].load(std::memory_order_relaxed);
    return Ask<int>([c](UiPort& u) { return u.GetInt(c); }, 0);
}
double UiRelay::GetDouble(Ctl c) {
    return Ask<double>([c](UiPort& u) { return u.GetDouble(c); }, 0.0);
}
std::string UiRelay::GetText(Ctl c) {
    return Ask<std::string>([c](UiPort& u) { return u.GetText(c); }, {});
}
std::string UiRelay::GetLabel(Ctl c) {
    return Ask<std::string>([c](UiPort& u) { return u.GetLabel(c); }, {});
}
std::string UiRelay::SelectFile(bool save, const std::string& directory,
                                const std::string& defaultName, const std::string& filter,
                                const std::string& title) {
    // Captures copies of the strings, because the closure can outlive this call when the window
    // closes.
    return Ask<std::string>(
        [=](UiPort& u) { return u.SelectFile(save, directory, defaultName, filter, title); }, {});
}
// Closing the window counts as a no, so callers go on as if the user had declined.
bool UiRelay::Confirm(std::string_view title, std::string_view text) {
    return Ask<bool>([t = std::string(title), x = std::string(text)](
                         UiPort& u) { return u.Confirm(t, x); },
                     false);
}
std::vector<std::string> UiRelay::IpHistory() {
    return Ask<std::vector<std::string>>([](UiPort& u) { return u.IpHistory(); }, {});
}

}  // namespace kvor::app

#pragma once
#include <atomic>
#include <functional>
#include <list>
#include <mutex>

namespace kvor::cli {

// Shares the cores evenly between the sensors of one monitor when there are too few of them.
// Every sensor polls back to back on a thread of its own. While the cores suffice, each
// sensor polls as fast as its line and the sensor allow, and nothing here intervenes. When
// the threads have to wait for a core, the scheduler shares the cores between the threads
// but not evenly between the sensors: a ping-pong of request and answer that happens to
// meet a free core often runs away from the others. Then no sensor polls faster than the
// typical one (the median of the sensors' rates): one that would pauses between its polls,
// just long enough to keep to that rate, and the time it gives up goes to the slower ones.
// The rate is held poll by poll, so a sensor that runs away is caught within a few polls.
// A sensor held back by its line (a serial line, a far network) is slower than the typical
// one itself and never makes the others wait. Rates are compared without the pauses:
// measured with them, the sensors that pause would pull the median down after them, pausing
// more each time, down to the slowest sensor.
class PollShares {
    struct Slot {
        std::atomic<double> rate{0.0};     // polls a second of its own time in the last window
        std::atomic<double> waiting{0.0};  // share of the last window spent waiting for a core
    };

  public:
    // Seconds this thread has spent waiting for a core so far; negative when the system
    // does not tell (then nobody ever pauses).
    using WaitClock = std::function<double()>;
    explicit PollShares(WaitClock waited = ThreadWaitSeconds) : waited_(std::move(waited)) {}
    PollShares(const PollShares&) = delete;
    PollShares& operator=(const PollShares&) = delete;

    // One polling sensor, used from its own thread while it polls.
    class Member {
      public:
        explicit Member(PollShares& shares);
        ~Member();
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;
        // After each poll, at `now` (seconds): how long to pause before the next one. Short
        // pauses are gathered into one of at least kLeastPause.
        double Polled(double now);
        // After a pause, at `now`: a pause often lasts longer than asked on a busy machine,
        // and only the time really paused is not the sensor's own.
        void Resumed(double now);

      private:
        PollShares& shares_;
        Slot* slot_;
        double windowStart_ = -1.0;
        double waitedAtStart_ = 0.0;
        double pausedInWindow_ = 0.0;
        double pauseStart_ = -1.0;
        long polls_ = 0;
        double cap_ = 0.0;  // polls a second at most in this window; 0: as fast as it can
    };

    // How often the sensors compare their rates, seconds.
    static constexpr double kWindow = 0.1;
    // The share of their time the sensors' threads wait for a core, on average, from which
    // the cores count as too few.
    static constexpr double kShort = 0.10;
    // How far above the typical rate a sensor may poll before it pauses.
    static constexpr double kBand = 0.01;
    // Pauses shorter than this are gathered, so that a sensor does not sleep at every poll.
    static constexpr double kLeastPause = 0.003;

    // The calling thread's time spent waiting for a core, from the scheduler's statistics.
    static double ThreadWaitSeconds();

  private:
    struct Fleet {
        double typicalRate = 0.0;  // the median of the sensors' rates
        double meanWaiting = 0.0;
    };
    Fleet Measure();

    WaitClock waited_;
    std::mutex mutex_;
    std::list<Slot> slots_;  // a member's slot keeps its address while it lives
};

}  // namespace kvor::cli

#pragma once

#include <chrono>
#include <deque>

// When the window's next reading may start, by the share of one core the
// readings may take.
//
// The timer asks for a reading every Timer1Interval (100 ms: ten a
// second); a reading that takes longer than that (a slow link: a long
// latency timer, 4096 channels) is followed by the next as soon as it is
// applied. Either only while the program's share of one core since the
// readings of about the last two seconds began stays within the share
// allowed; otherwise the next reading waits until it does, but starts at
// the latest MostWait after the last one began, so the spectrum shown is
// never older than that (a share below what the idle program takes would
// otherwise hold the readings back for good). So a link as fast as the
// timer gives ten readings a second, a slower one as many as it can, and
// a machine too slow for either fewer, at the share allowed.
//
// Plain arithmetic over the times handed in; the window hands it the wall
// clock and the process's CPU time (ProcessCpuTime()).
class ReadingPace {
public:
    using Clock = std::chrono::steady_clock;
    using Cpu = std::chrono::nanoseconds;

    // How far back the share is reckoned, and the longest time from one
    // reading's start to the next.
    static constexpr std::chrono::milliseconds Window{2000};
    static constexpr std::chrono::milliseconds MostWait{1000};

    // `share` of one core: 0.05 is 5 %. Zero or less: no limit.
    explicit ReadingPace(double share = 0) : share_(share) {}
    void SetShare(double share) { share_ = share; }
    double Share() const { return share_; }

    // A reading starts at `now`; the process has used `cpu` until then.
    void Started(Clock::time_point now, Cpu cpu);
    // How long after `now` the next reading may start (the process having
    // used `cpu` until then): zero when at once, never beyond MostWait
    // after the last start. The caller starts it then without asking again
    // (asking costs CPU too, which would push the time back).
    Clock::duration WaitBeforeNext(Clock::time_point now, Cpu cpu) const;

private:
    struct Start {
        Clock::time_point When;
        Cpu Used;
    };
    double share_;
    std::deque<Start> starts_;  // oldest first
};

// The CPU time the whole process (every thread) has used.
ReadingPace::Cpu ProcessCpuTime();

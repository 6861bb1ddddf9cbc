#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

// The simulated analyser's sense of time: a monotonic clock it can also
// sleep on. It is separate from the wall clock of the program (Clock),
// which may jump when the system's time is set; an analyser's run time
// never does. Tests use ManualTimeSource, so an hour of counting or a
// second of silence passes in no time at all.
class TimeSource {
public:
    using Duration = std::chrono::microseconds;
    virtual ~TimeSource() = default;
    virtual Duration Now() const = 0;
    // Returns at `t` or later; never keeps a core busy.
    virtual void SleepUntil(Duration t) = 0;
};

class SteadyTimeSource final : public TimeSource {
public:
    Duration Now() const override
    {
        return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
    }
    void SleepUntil(Duration t) override
    {
        const Duration left = t - Now();
        if (left > Duration::zero())
            std::this_thread::sleep_for(left);
    }
};

class ManualTimeSource final : public TimeSource {
public:
    Duration Now() const override { return now_; }
    void SleepUntil(Duration t) override { now_ = std::max(now_, t); }
    void Advance(Duration d) { now_ += d; }

private:
    Duration now_{0};
};

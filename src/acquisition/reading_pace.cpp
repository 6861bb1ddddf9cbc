#include "acquisition/reading_pace.h"

#include <algorithm>
#include <ctime>

void ReadingPace::Started(Clock::time_point now, Cpu cpu)
{
    starts_.push_back({now, cpu});
    // The oldest start kept is the last one at least Window ago, so the
    // share is always reckoned over about that long once there is one.
    while (starts_.size() > 1 && now - starts_[1].When >= Window)
        starts_.pop_front();
}

ReadingPace::Clock::duration ReadingPace::WaitBeforeNext(Clock::time_point now, Cpu cpu) const
{
    if (share_ <= 0 || starts_.empty())
        return Clock::duration::zero();
    const Start& from = starts_.front();
    const Cpu used = std::max(cpu - from.Used, Cpu::zero());
    // At `from.When + used / share` the share since `from` is down to the
    // one allowed.
    const auto allowedAt =
        from.When + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::nano>(
                        double(used.count()) / share_));
    const auto latest = starts_.back().When + MostWait;
    return std::max(std::min(allowedAt, latest) - now, Clock::duration::zero());
}

ReadingPace::Cpu ProcessCpuTime()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

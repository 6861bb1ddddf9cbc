/*
 * Records, per reply size, the last eight arrival times in a ring and derives a sleep from the
 * quickest of them.
 */
#include "device/reply_times.h"

#include <algorithm>

void ReplyTimes::Note(std::size_t bytes, Duration took)
{
    Recent& r = sizes_[bytes];
    r.Took[r.Next] = std::max(took, Duration::zero());
    r.Next = (r.Next + 1) % Remembered;
    r.Count = std::min(r.Count + 1, Remembered);
}

ReplyTimes::Duration ReplyTimes::SleepFor(std::size_t bytes) const
{
    const auto it = sizes_.find(bytes);
    if (it == sizes_.end() || it->second.Count == 0)
        return Duration::zero();
    const Recent& r = it->second;
    // Only the first Count slots hold times. For example, a quickest of 2000 µs gives 1600 − 200 =
    // 1400 µs, and a quickest under 250 µs gives zero.
    const Duration quickest = *std::min_element(r.Took.begin(), r.Took.begin() + std::ptrdiff_t(r.Count));
    const auto sleep = Duration(std::int64_t(double(quickest.count()) * SleepShare)) - Margin;
    return std::max(sleep, Duration::zero());
}

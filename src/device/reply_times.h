#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <map>

// How long the analyser's recent replies of each size took to arrive whole,
// so that a wait for the next one can sleep through most of it instead of
// waking for every USB packet that comes in (a 512-byte block comes in nine
// packets, the last one held back by the bridge's latency timer).
//
// The sleep is a little shorter than the quickest of the last few replies
// of that size: a reply that comes at its usual pace is read in one or two
// wake-ups, and one that comes sooner than ever before is read at most that
// little later. A reply that came while the wait slept counts as having
// taken the sleep, so the sleep shrinks at once when the link gets faster;
// a reply that took longer does not lengthen it beyond the quickest.
class ReplyTimes {
public:
    using Duration = std::chrono::microseconds;

    // How many replies of a size are remembered.
    static constexpr std::size_t Remembered = 8;
    // What part of the quickest the wait sleeps, and how much less again:
    // the bridge's packets and its latency timer are not to the microsecond.
    static constexpr double SleepShare = 0.8;
    static constexpr Duration Margin{200};

    // A reply of `bytes` bytes was whole `took` after its wait began.
    void Note(std::size_t bytes, Duration took);
    // How long a wait for a reply of `bytes` bytes may sleep before it
    // looks; zero while none of that size is known.
    Duration SleepFor(std::size_t bytes) const;
    // The link changed (opened afresh, another latency timer): what was
    // learned no longer holds.
    void Forget() { sizes_.clear(); }

private:
    struct Recent {
        std::array<Duration, Remembered> Took{};
        std::size_t Count = 0, Next = 0;
    };
    std::map<std::size_t, Recent> sizes_;
};

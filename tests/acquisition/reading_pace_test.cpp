#include "acquisition/reading_pace.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Clock = ReadingPace::Clock;
const Clock::time_point T0 = Clock::time_point(1000s);

}  // namespace

TEST(ReadingPace, WithoutALimitNothingWaits)
{
    ReadingPace pace;
    pace.Started(T0, 0ms);
    EXPECT_EQ(Clock::duration::zero(), pace.WaitBeforeNext(T0 + 1ms, 500ms));
}

TEST(ReadingPace, ReadingsWithinTheShareStartAtOnce)
{
    ReadingPace pace(0.05);
    EXPECT_EQ(Clock::duration::zero(), pace.WaitBeforeNext(T0, 0ms)) << "nothing read yet";
    // Ten readings a second at 2 ms of CPU each: 2 % of a core.
    for (int i = 0; i < 30; ++i)
        pace.Started(T0 + i * 100ms, i * 2ms);
    EXPECT_EQ(Clock::duration::zero(), pace.WaitBeforeNext(T0 + 3000ms, 60ms));
}

TEST(ReadingPace, ReadingsBeyondTheShareWaitUntilTheyAreWithinIt)
{
    ReadingPace pace(0.025);
    // 125 ms readings, one after the other, at 4 ms of CPU each: 3.2 %.
    for (int i = 0; i <= 20; ++i)
        pace.Started(T0 + i * 125ms, i * 4ms);
    const Clock::time_point now = T0 + 21 * 125ms;
    const auto wait = pace.WaitBeforeNext(now, 84ms);
    EXPECT_GT(wait, Clock::duration::zero());
    // The share is reckoned from the last start at least two seconds back:
    // the wait brings it down to 2.5 %.
    const Clock::time_point from = T0 + 4 * 125ms;
    const auto used = 84ms - 16ms;
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(from + used * 40 - now),
              std::chrono::duration_cast<std::chrono::microseconds>(wait));
    EXPECT_LT(wait, ReadingPace::MostWait - 125ms) << "sooner than the latest";
}

TEST(ReadingPace, ANextReadingStartsAtTheLatestTheMostAfterTheLast)
{
    ReadingPace pace(0.01);
    pace.Started(T0, 0ms);
    // A burst of work elsewhere in the program: half a second of CPU.
    EXPECT_EQ(ReadingPace::MostWait - 100ms, pace.WaitBeforeNext(T0 + 100ms, 500ms));
    EXPECT_EQ(Clock::duration::zero(), pace.WaitBeforeNext(T0 + ReadingPace::MostWait, 500ms));
    // A share below what the program takes idle still reads once a second.
    pace.Started(T0 + 1s, 600ms);
    EXPECT_EQ(ReadingPace::MostWait - 1ms, pace.WaitBeforeNext(T0 + 1001ms, 610ms));
}

TEST(ReadingPace, OnlyTheLastTwoSecondsCount)
{
    ReadingPace pace(0.05);
    pace.Started(T0, 0ms);
    pace.Started(T0 + 100ms, 400ms);  // an expensive start long ago
    for (int i = 0; i < 40; ++i)
        pace.Started(T0 + 5s + i * 100ms, 400ms + i * 1ms);
    EXPECT_EQ(Clock::duration::zero(), pace.WaitBeforeNext(T0 + 9s, 440ms));
}

/*
 * Tests the per-size memory of reply times that sets how long to sleep before polling for a reply.
 * Sizes are kept apart, and the sleep is SleepShare of the quickest remembered reply less Margin.
 * Only the last Remembered replies count, very short replies give no sleep, and Forget clears
 * everything.
 */
#include "device/reply_times.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using us = std::chrono::microseconds;

TEST(ReplyTimes, NothingKnownMeansNoSleep)
{
    ReplyTimes t;
    EXPECT_EQ(us::zero(), t.SleepFor(512));
    t.Note(1, 7000us);
    EXPECT_EQ(us::zero(), t.SleepFor(512)) << "each size on its own";
}

TEST(ReplyTimes, SleepsALittleLessThanTheQuickestRecentReply)
{
    ReplyTimes t;
    t.Note(512, 7800us);
    t.Note(512, 7700us);
    t.Note(512, 9500us);  // a late one does not lengthen the sleep
    EXPECT_EQ(us(std::int64_t(7700 * ReplyTimes::SleepShare)) - ReplyTimes::Margin, t.SleepFor(512));
    EXPECT_LT(t.SleepFor(512), 7700us);
}

TEST(ReplyTimes, AQuickerLinkShortensTheSleepAtOnceAndASlowerOneOnlyOnceTheQuickOnesAreForgotten)
{
    ReplyTimes t;
    t.Note(512, 17700us);  // 16 ms latency timer
    const us slow = t.SleepFor(512);
    t.Note(512, 2700us);  // 1 ms
    EXPECT_LT(t.SleepFor(512), 2700us);
    // Remembered − 1 slow notes keep the 2700 µs reply in the window; the next note pushes it out.
    for (std::size_t i = 0; i + 1 < ReplyTimes::Remembered; ++i)
        t.Note(512, 17700us);
    EXPECT_LT(t.SleepFor(512), 2700us) << "the quick one is still among the remembered";
    t.Note(512, 17700us);
    EXPECT_EQ(slow, t.SleepFor(512));
}

TEST(ReplyTimes, VeryQuickRepliesAreNotSleptForAndForgetStartsAfresh)
{
    ReplyTimes t;
    t.Note(1, 100us);
    EXPECT_EQ(us::zero(), t.SleepFor(1));
    t.Note(310, 1000us);
    EXPECT_GT(t.SleepFor(310), us::zero());
    t.Forget();
    EXPECT_EQ(us::zero(), t.SleepFor(310));
}

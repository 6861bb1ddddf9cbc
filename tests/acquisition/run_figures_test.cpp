/*
 * Tests UpdateRunFigures, which reads the previous poll's sum and time plus the status real-time
 * ticks and event count, and writes count rate, dead time, real time and live time back into the
 * state. CountRate holds the new sum on entry and the rate on exit; ten status ticks make one unit
 * of RealTime.
 */
#include "acquisition/acquisition_tick.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

TEST(RunFigures, RateRealLiveAndDeadTime)
{
    const struct {
        const char* name;
        float prevSum, sum;
        float prevTime;
        std::int32_t statusTicks, events;
        float deadPerEvent;
        float rate;
        std::int32_t deadTime;
    } cases[] = {
        {"counts that do not grow", 5000, 5000, 1.0f, 200, 0, 1.8f, 0.0f, 0},
        {"10 kcps at 2.0 us", 0, 10000, 1.0f, 200, 0, 2.0f, 10.0f, 20},
        {"10 kcps at 1.8 us truncates", 0, 10000, 1.0f, 200, 0, 1.8f, 10.0f, 17},
        {"a cleared spectrum gives no negative rate", 9000, 100, 1.0f, 200, 0, 1.8f, 0.0f, 0},
        {"no time since the last poll keeps the difference", 0, 50, 5.0f, 200, 0, 1.8f, 50.0f, 89},
    };
    for (const auto& c : cases) {
        AcquisitionState s;
        s.PrevPollSum = c.prevSum;
        s.CountRate = c.sum;
        s.PrevPollTime = c.prevTime;
        s.DeviceStatus.SetStatusRealTime(c.statusTicks);
        s.DeviceStatus.SetStatusEventCount(c.events);
        s.McaSettings.DeadTimePerEvent = c.deadPerEvent;
        UpdateRunFigures(s);
        EXPECT_FLOAT_EQ(c.rate, s.CountRate) << c.name;
        EXPECT_EQ(c.deadTime, s.DeadTime) << c.name;
        EXPECT_EQ(20, s.RealTime) << c.name;
    }

    AcquisitionState s;
    s.DeviceStatus.SetStatusRealTime(360009);
    s.DeviceStatus.SetStatusEventCount(1000000);
    UpdateRunFigures(s);
    EXPECT_EQ(36000, s.RealTime);
    // One million events at 1.8 each take 18 tenths off 36000, leaving a live time of 35982.
    EXPECT_EQ(35982, s.LiveTime);
}

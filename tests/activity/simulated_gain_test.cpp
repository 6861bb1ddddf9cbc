#include "analysis/peak_watch.h"
#include "device/simulated_scene.h"
#include "state/scene_schedule.h"
#include "support/simulated_measurement.h"

#include <gtest/gtest.h>

// The simulated detector's gain: off at switch-on, drifting and swinging
// with a daily cycle on the analyser's own clock; and its check source.

TEST(SimulatedGain, DriftsAndCyclesOnTheAnalysersClock)
{
    SimulatedSetUp s;
    s.GainShiftPercent = 1;
    s.GainDriftPercentPerHour = 0.5;
    s.GainCyclePercent = 2;
    const struct {
        double Seconds, Gain;
    } cases[] = {{0, 1.01}, {6 * 3600, 1.01 + 0.03 + 0.02}, {18 * 3600, 1.01 + 0.09 - 0.02}, {12 * 3600, 1.01 + 0.06}};
    for (const auto& c : cases)
        EXPECT_NEAR(SimulatedGain(s, c.Seconds), c.Gain, 1e-12) << c.Seconds;
    SimulatedSetUp shifted;
    shifted.GainShiftPercent = 3;
    EXPECT_FALSE(GainMoves(shifted));
    EXPECT_TRUE(GainMoves(s));
}

// A count made six hours after switch-on, with the gain drifting 0.5 % an
// hour, finds K-40 where the gain of that hour puts it: the drift follows
// the analyser's clock, not the run's.
TEST(SimulatedGain, ACountLaterInADriftFindsK40HigherUp)
{
    SimulatedSetUp drifting;
    drifting.GainDriftPercentPerHour = 0.5;
    const Measurement m = Measure(SimulatedScene::Sample, 11, drifting, 1800, 6 * 3600);
    const WatchedPeak k40 = WatchPeak(*m.Counts, 2048, 1800, "K-40", K40KeV);
    ASSERT_TRUE(k40.Fit.Found) << k40.Fit.Problem;
    const double expected = 0.005 * 6.25;  // the gain in the count's middle
    EXPECT_NEAR(k40.Shift, expected, 2.5 * k40.ShiftU) << k40.Shift;
}

// The check source is a Cs-137 line over the shield's background: its
// peak is found where the built-in calibration puts it, at the rate a
// reference of that activity gives.
TEST(SimulatedGain, TheCheckSourceShowsItsCs137Peak)
{
    std::string why;
    const auto schedule = ParseSceneSchedule("check-cs137", &why);
    ASSERT_TRUE(schedule) << why;
    ASSERT_TRUE((*schedule)[0].Reference);
    EXPECT_EQ((*(*schedule)[0].Reference)[1], CheckSourceCs137);
    const Measurement m = Measure((*schedule)[0], 5, {}, 600);
    const WatchedPeak cs137 = WatchPeak(*m.Counts, 2048, 600, "Cs-137", Cs137KeV);
    ASSERT_TRUE(cs137.Fit.Found) << cs137.Fit.Problem;
    EXPECT_NEAR(cs137.Shift, 0, 3 * cs137.ShiftU + 0.001);
    EXPECT_GT(cs137.Rate, 10);
}

#include "activity/activity_calculation.h"
#include "activity/activity_chain.h"
#include "activity/gain_stabilisation.h"
#include "analysis/gain_tracker.h"
#include "analysis/peak_watch.h"
#include "support/simulated_measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <memory>
#include <vector>

// The simulated detector's gain moved, and the activity chain held on its
// calibration by the K-40 line.

namespace {

SimulatedSetUp Shifted(double percent)
{
    SimulatedSetUp s;
    s.GainShiftPercent = percent;
    return s;
}

constexpr double Stated[2] = {100, 300};  // the sample scene's Cs-137 and K-40, Bq/Kg

}  // namespace

// Shifts of -3, -1, +1 and +3 % on sample and background (counted the same
// day, so both shifted), ten hours each, sixteen draws per shift. As read,
// the K-40 peak walks across its window's upper edge and the K-40 row is
// far off; Cs-137 (Cs-All less Cs-134, two broad windows) moves by a few
// percent at most. Stabilised on K-40, both rows are back: the mean over
// the draws within three standard errors of the stated value, and the
// draws scattered no wider than the unshifted detector's as read. (Each
// draw's count within two stated uncertainties is printed; the chain's
// stated uncertainty is narrower than its scatter, shifted or not.) K-40's
// centroid is found where the shift puts the centroid of the unshifted
// detector, within its uncertainty.
TEST(GainStabilisation, HoldsTheRowsOnTheirCalibrationForShiftsOfAFewPercent)
{
    constexpr int Draws = 16;
    const struct {
        double Percent;
        double K40AsReadLow, K40AsReadHigh;  // K-40 as read / stated, mean of the draws
    } cases[] = {{0, 0.97, 1.03}, {-3, 0.93, 1.03}, {-1, 1.0, 1.07}, {1, 0.88, 0.97}, {3, 0.55, 0.75}};
    // The unshifted detector's K-40 centroid, the reference a calibration
    // count would give.
    const Measurement nominal = Measure(SimulatedScene::Sample, 99, {}, 36000);
    const WatchedPeak reference = WatchPeak(*nominal.Counts, 2048, 3600, "K-40", K40KeV);
    ASSERT_TRUE(reference.Fit.Found);
    double unshiftedSpread[2] = {};
    for (const auto& c : cases) {
        const SimulatedSetUp setUp = Shifted(c.Percent);
        double asRead[2] = {}, held[2] = {}, squares[2] = {}, u[2] = {};
        int within[2] = {}, centroidWithin = 0;
        for (int i = 0; i < Draws; ++i) {
            const Measurement background = Measure(SimulatedScene::Background, 100 + 2 * i, setUp, 36000);
            const Measurement sample = Measure(SimulatedScene::Sample, 101 + 2 * i, setUp, 36000);
            const ActivityOutcome read = WorkOutActivity(sample.Read(), background.Read());
            const StabilisedOutcome stabilised =
                WorkOutStabilised(sample.Read(), background.Read(), GainStabilisation{});
            ASSERT_TRUE(read.Workings && read.Workings->Table && stabilised.Outcome.Workings &&
                        stabilised.Outcome.Workings->Table)
                << c.Percent;
            const ActivityTable& table = c.Percent == 0 ? *read.Workings->Table : *stabilised.Outcome.Workings->Table;
            for (int k = 0; k < 2; ++k) {
                const int row = k == 0 ? 2 : 3;  // Cs-137, K-40
                const ActivityRow& r = table.at(std::size_t(row));
                asRead[k] += read.Workings->Table->at(std::size_t(row)).Activity / Draws;
                held[k] += r.Activity / Draws;
                squares[k] += double(r.Activity) * r.Activity / Draws;
                u[k] += r.Uncertainty / Draws;
                within[k] += std::abs(r.Activity - Stated[k]) <= 2 * r.Uncertainty;
            }
            if (c.Percent == 0) {
                EXPECT_FALSE(stabilised.Gain.Sample.Applied);  // within the fraction
                continue;
            }
            for (const GainCheck* check : {&stabilised.Gain.Sample, &stabilised.Gain.Background}) {
                ASSERT_TRUE(check->Found && check->Applied) << c.Percent;
                const PeakFit& f = check->K40.Fit;
                const double expected = reference.Fit.Centroid * (1 + c.Percent / 100);
                centroidWithin += std::abs(f.Centroid - expected) <=
                                  2 * std::hypot(f.CentroidU, reference.Fit.CentroidU * (1 + c.Percent / 100));
            }
        }
        const char* names[2] = {"Cs-137", "K-40"};
        for (int k = 0; k < 2; ++k) {
            const double spread = std::sqrt(std::max(0.0, squares[k] - held[k] * held[k]) * Draws / (Draws - 1));
            EXPECT_NEAR(held[k], Stated[k], 3 * spread / std::sqrt(double(Draws)))
                << c.Percent << " %: " << names[k] << " stabilised, mean " << held[k];
            if (c.Percent == 0)
                unshiftedSpread[k] = spread;
            else  // 16 draws tell a spread to about 20 %
                EXPECT_LT(spread, 1.6 * unshiftedSpread[k]) << c.Percent << " %: " << names[k];
            std::printf("shift %+.0f %%: %-6s as read %6.1f (%+5.1f %%), stabilised %6.1f (%+5.1f %%), "
                        "u %.1f, scatter %.1f Bq/Kg, %d of %d within 2 u\n",
                        c.Percent, names[k], asRead[k], 100 * (asRead[k] / Stated[k] - 1), held[k],
                        100 * (held[k] / Stated[k] - 1), u[k], spread, within[k], Draws);
        }
        EXPECT_GT(asRead[1] / Stated[1], c.K40AsReadLow) << c.Percent;
        EXPECT_LT(asRead[1] / Stated[1], c.K40AsReadHigh) << c.Percent;
        if (c.Percent != 0) {
            EXPECT_GE(centroidWithin, 2 * 14) << c.Percent << " %: K-40 centroid";
        }
    }
}

// Beyond the bound the calculation is refused, unless forced.
TEST(GainStabilisation, RefusesADriftBeyondTheBoundUnlessForced)
{
    const SimulatedSetUp setUp = Shifted(6.5);
    const Measurement background = Measure(SimulatedScene::Background, 3, setUp, 36000);
    const Measurement sample = Measure(SimulatedScene::Sample, 4, setUp, 36000);
    GainStabilisation settings;
    const StabilisedOutcome refused = WorkOutStabilised(sample.Read(), background.Read(), settings);
    EXPECT_EQ(refused.Outcome.Refusal, ActivityRefusal::GainBeyondBound);
    EXPECT_FALSE(refused.Outcome.Workings);
    EXPECT_TRUE(refused.Gain.Sample.BeyondBound);
    settings.Force = true;
    const StabilisedOutcome forced = WorkOutStabilised(sample.Read(), background.Read(), settings);
    ASSERT_TRUE(forced.Outcome.Workings && forced.Outcome.Workings->Table);
    EXPECT_NEAR(forced.Gain.Sample.Factor, 1 / 1.065, 0.003);
}

// A station counting 100 intervals of ten minutes while the gain swings
// with a daily cycle of 2 %: over those 16.7 hours it rises to +2 % at the
// sixth hour and falls to -1.7 %. The shift applied follows the cycle, at
// most a few tenths of a percent behind, and turns back once, at the
// cycle's top: between intervals whose drift is below its uncertainty it
// stands still rather than stepping back and forth.
TEST(GainTracker, FollowsADailyCycleWithoutOscillating)
{
    SimulatedSetUp cycling;
    cycling.GainCyclePercent = 2;
    constexpr int Intervals = 100, Seconds = 600;
    GainTracker tracker;
    std::vector<double> applied;
    int reversals = 0, lastDirection = 0, correcting = 0;
    double worst = 0;
    for (int i = 0; i < Intervals; ++i) {
        const Measurement m = Measure(SimulatedScene::Sample, 500 + std::uint64_t(i), cycling, Seconds, i * Seconds);
        const GainTrackStep step = tracker.Add(*m.Counts, 2048, Seconds);
        ASSERT_TRUE(step.Estimate) << "interval " << i;
        const double truth = SimulatedGain(cycling, (i + 0.5) * Seconds) - 1;
        if (!applied.empty()) {
            const double moved = step.Shift - applied.back();
            const int direction = moved > 0 ? 1 : moved < 0 ? -1 : 0;
            if (direction != 0) {
                reversals += lastDirection != 0 && direction != lastDirection;
                lastDirection = direction;
            }
        }
        applied.push_back(step.Shift);
        correcting += step.Correcting;
        // Once the estimate holds a full hour of intervals: the hour's
        // estimate lags the gain by half an hour, a quarter of a percent
        // where the cycle is steepest; uncorrected, the gain may be off by
        // the set share (0.5 %) and that lag.
        if (i >= 6) {
            const double off = std::abs(step.Shift - truth);
            worst = std::max(worst, step.Correcting ? off : 0.0);
            EXPECT_LT(off, step.Correcting ? 0.004 : 0.008)
                << "interval " << i << ": applied " << step.Shift << ", the gain " << truth;
        }
    }
    EXPECT_LE(reversals, 1);
    const double top = *std::max_element(applied.begin(), applied.end());
    const double bottom = *std::min_element(applied.begin(), applied.end());
    EXPECT_NEAR(top, 0.02, 0.003);
    EXPECT_LT(bottom, -0.012);
    std::printf("100 intervals: applied from %+.2f %% to %+.2f %%, %d reversals of direction, correcting in %d, "
                "at most %.2f %% from the gain\n",
                100 * bottom, 100 * top, reversals, correcting, 100 * worst);
}

// After "  Bq. Calic" the status field names the sample's K-40 centroid and
// its shift when that is beyond the share stabilisation corrects, and
// stays quiet within it.
TEST(GainStatus, TheStatusFieldNamesAShiftedK40)
{
    const struct {
        double Percent;
        const char* Shown;
    } cases[] = {{0, ""}, {0.3, ""}, {2, "K-40 at ch 149"}, {-3, "K-40 at ch 141"}};
    for (const auto& c : cases) {
        const Measurement sample = Measure(SimulatedScene::Sample, 41, Shifted(c.Percent), 36000);
        const QString text = GainStatusText(*sample.Counts, sample.Header);
        if (*c.Shown == 0) {
            EXPECT_TRUE(text.isEmpty()) << c.Percent << ": " << text.toStdString();
            continue;
        }
        EXPECT_TRUE(text.startsWith(QLatin1String(c.Shown))) << c.Percent << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QString::asprintf("%+.1f %% from 1460.8", c.Percent))) << text.toStdString();
    }
}

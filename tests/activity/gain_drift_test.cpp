#include "activity/activity_calculation.h"
#include "activity/gain_stabilisation.h"
#include "analysis/peak_watch.h"
#include "support/simulated_measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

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
        if (c.Percent != 0)
            EXPECT_GE(centroidWithin, 2 * 14) << c.Percent << " %: K-40 centroid";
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

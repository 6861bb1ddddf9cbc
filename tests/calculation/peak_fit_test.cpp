#include "activity/gain_stabilisation.h"
#include "analysis/gain_rebinning.h"
#include "analysis/peak_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <random>

// The peak fit and the re-binning under the gain stabilisation: a
// Gaussian of known place, width and area on a sloping continuum, drawn
// with Poisson counts from fixed seeds.

namespace {

struct Drawn {
    double Centroid, Fwhm, Area, Continuum, Slope;  // continuum per channel at the centroid, per channel
};

std::unique_ptr<Spectrum> Draw(const Drawn& d, std::uint64_t seed, int channels = 2048)
{
    std::mt19937_64 random(seed);
    auto s = std::make_unique<Spectrum>();
    const double sigma = d.Fwhm / 2.354820045;
    for (int c = 0; c < channels; ++c) {
        const double a = c, b = c + 1.0, x = c + 0.5;
        const double peak =
            d.Area * 0.5 * (std::erf((b - d.Centroid) / (sigma * M_SQRT2)) - std::erf((a - d.Centroid) / (sigma * M_SQRT2)));
        const double mean = std::max(0.0, peak + d.Continuum + d.Slope * (x - d.Centroid));
        (*s)[std::size_t(c)] = mean > 0 ? std::int32_t(std::poisson_distribution<long long>(mean)(random)) : 0;
    }
    return s;
}

}  // namespace

// Over many draws the fitted place, width and area scatter about the true
// ones by their stated uncertainties: the mean pull is near 0 and the
// pulls' spread near 1 (within what 200 draws can tell). The cases span a
// bright peak, the few counts per channel of a ten-minute K-40 peak, and a
// steep continuum.
TEST(PeakFit, UnbiasedWithHonestUncertainties)
{
    const struct {
        const char* Name;
        Drawn Peak;
    } cases[] = {
        {"bright", {1460.8, 73.7, 20000, 30, -0.05}},
        {"ten minutes of K-40", {1460.8, 73.7, 600, 2.0, -0.004}},
        {"Cs-137 on a steep continuum", {661.7, 49.6, 5000, 40, -0.2}},
    };
    for (const auto& c : cases) {
        constexpr int Draws = 200;
        double pulls[3][2] = {};  // sum and sum of squares, for centroid, width, area
        int found = 0;
        for (int i = 0; i < Draws; ++i) {
            const auto s = Draw(c.Peak, 1000 + std::uint64_t(i));
            const PeakFit f = FitPeak(*s, 2048, {c.Peak.Centroid * 1.01, c.Peak.Fwhm, 0.08 * c.Peak.Centroid});
            if (!f.Found)
                continue;
            ++found;
            const double p[3] = {(f.Centroid - c.Peak.Centroid) / f.CentroidU, (f.Fwhm - c.Peak.Fwhm) / f.FwhmU,
                                 (f.Area - c.Peak.Area) / f.AreaU};
            for (int k = 0; k < 3; ++k) {
                pulls[k][0] += p[k];
                pulls[k][1] += p[k] * p[k];
            }
        }
        ASSERT_GE(found, Draws - 2) << c.Name;
        const char* what[3] = {"centroid", "FWHM", "area"};
        for (int k = 0; k < 3; ++k) {
            const double mean = pulls[k][0] / found;
            const double spread = std::sqrt(pulls[k][1] / found - mean * mean);
            // The mean of 200 unit pulls is known to 0.07; a bias of a third
            // of the uncertainty would show.
            EXPECT_NEAR(mean, 0, 0.25) << c.Name << ": " << what[k];
            EXPECT_NEAR(spread, 1, 0.2) << c.Name << ": " << what[k];
        }
    }
}

TEST(PeakFit, SaysWhyWhereThereIsNoPeak)
{
    const auto flat = Draw({1460.8, 73.7, 0, 20, 0}, 7);
    EXPECT_FALSE(FitPeak(*flat, 2048, {1460.8, 73.7, 117}).Found);
    const auto peak = Draw({1460.8, 73.7, 5000, 20, 0}, 7);
    const PeakFit outside = FitPeak(*peak, 2048, {3000, 73.7, 117});
    EXPECT_FALSE(outside.Found);
    EXPECT_FALSE(outside.Problem.empty());
    // Not past the spectrum's end, whatever is asked.
    EXPECT_FALSE(FitPeak(*peak, 2048, {4090, 73.7, 117}).Found);
    EXPECT_FALSE(FitPeak(*peak, 2048, {1460.8, 0, 117}).Found);
}

// Re-binning moves a peak by the factor, keeps the total where nothing
// leaves the range, and splits a channel in proportion to its overlaps.
TEST(GainRebinning, MovesPeaksAndKeepsTotals)
{
    std::vector<double> one(8, 0.0);
    one[2] = 10;  // [2, 3)
    // Factor 1.25: [2.5, 3.75) -> channel 2 gets 0.5/1.25, channel 3 0.75/1.25.
    const std::vector<double> moved = RebinToGain(one, 1.25);
    EXPECT_DOUBLE_EQ(moved[2], 4);
    EXPECT_DOUBLE_EQ(moved[3], 6);
    EXPECT_DOUBLE_EQ(std::accumulate(moved.begin(), moved.end(), 0.0), 10);

    for (const double shift : {-0.03, -0.01, 0.01, 0.03}) {
        const auto s = Draw({1460.8 * (1 + shift), 73.7 * (1 + shift), 30000, 10, 0}, 3);
        const std::int64_t before = std::accumulate(s->begin(), s->begin() + 2048, std::int64_t(0));
        const Spectrum held = RebinToGain(*s, 2048, 1 / (1 + shift));
        const std::int64_t after = std::accumulate(held.begin(), held.begin() + 2048, std::int64_t(0));
        const PeakFit f = FitPeak(held, 2048, {1460.8, 73.7, 117});
        ASSERT_TRUE(f.Found) << shift;
        EXPECT_NEAR(f.Centroid, 1460.8, 2 * f.CentroidU) << shift;
        if (shift < 0)  // a lower gain stretched back: what leaves is the top channels' continuum
            EXPECT_NEAR(double(after), double(before), 10 * 2048 * -shift * 1.2) << shift;
        else
            EXPECT_EQ(after, before) << shift;
        for (int c = 0; c < 2048; ++c)
            ASSERT_GE(held[std::size_t(c)], 0) << shift << " channel " << c;
    }
}

// The stabilisation's decisions on the share the gain is off by, found by
// its own fit of bright spectra (K-40 placed to about 0.01 %).
TEST(GainStabilisation, CorrectsBeyondTheFractionAndRefusesBeyondTheBound)
{
    const GainStabilisation settings;  // 0.5 %, 5 %
    const struct {
        double Shift;
        bool Applied, Beyond;
    } cases[] = {{0.0, false, false}, {0.003, false, false}, {-0.008, true, false},
                 {0.03, true, false}, {0.055, true, true},  {-0.07, true, true}};
    for (const auto& c : cases) {
        const auto s = Draw({1460.8 * (1 + c.Shift), 73.7 * (1 + c.Shift), 100000, 10, 0}, 5);
        const GainCheck check = CheckGain(*s, 2048, 3600, settings);
        ASSERT_TRUE(check.Found) << c.Shift;
        EXPECT_NEAR(check.Used->Shift, c.Shift, 3 * check.Used->ShiftU) << c.Shift;
        EXPECT_EQ(check.Applied, c.Applied) << c.Shift;
        EXPECT_EQ(check.BeyondBound, c.Beyond) << c.Shift;
        EXPECT_NEAR(check.Factor, c.Applied ? 1 / (1 + c.Shift) : 1.0, 0.001) << c.Shift;
    }
    // A shift given by a running estimate is applied as it is, below the
    // fraction too; a zero leaves the spectrum as read.
    const auto s = Draw({1460.8, 73.7, 100000, 10, 0}, 6);
    EXPECT_TRUE(CheckGain(*s, 2048, 3600, settings, GainShift{0.003, 0.001}).Applied);
    EXPECT_FALSE(CheckGain(*s, 2048, 3600, settings, GainShift{0, 0.001}).Applied);
    // Factors recorded are applied to the last digit.
    const GainCheck decided = CheckGain(*s, 2048, 3600, settings, std::nullopt, 0.9712345678901234);
    EXPECT_EQ(decided.Factor, 0.9712345678901234);
    GainStabilised both;
    both.Sample.Factor = 0.9712345678901234;
    both.Background.Factor = 1;
    const auto read = ReadGainFactors("peak ...; " + GainFactorsText(both));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, 0.9712345678901234);
    EXPECT_EQ(read->second, 1.0);
    EXPECT_FALSE(ReadGainFactors("gain factors: sample x background 1"));
}

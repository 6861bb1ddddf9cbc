/*
 * Checks MeasureFwhm and FwhmClick. MeasureFwhm finds the highest channel near the cursor inside
 * the view window, a centroid, and the full width at half maximum with fractional edges. FwhmClick
 * writes those results into the readouts. A failed measurement writes "No peak measured" and keeps
 * the previous width.
 */
#include "analysis/fwhm.h"

#include <gtest/gtest.h>

namespace {

// Returns a zeroed spectrum holding the given counts from channel first upward.
Spectrum WithCounts(int first, std::initializer_list<std::int32_t> counts)
{
    Spectrum s{};
    int c = first;
    for (std::int32_t v : counts)
        s[size_t(c++)] = v;
    return s;
}

// The peak spans channels 95..105, with its maximum of 100 at channel 100, so half maximum is 50.
const Spectrum BroadPeak = WithCounts(95, {0, 10, 30, 60, 90, 100, 90, 60, 30, 10, 0});

}  // namespace

TEST(Fwhm, BroadPeakFromAnyCursorNearIt)
{
    for (int cursor = 95; cursor <= 105; ++cursor) {
        const auto r = MeasureFwhm(BroadPeak, cursor, 0, 2047);
        ASSERT_TRUE(r) << "cursor " << cursor;
        EXPECT_EQ(100, r->PeakChannel) << "cursor " << cursor;
        EXPECT_FLOAT_EQ(100.0f, r->Centroid) << "cursor " << cursor;
        // The left edge is 98 (60 there, 30 at 97), with fraction (60 − 50) / (60 − 30) = 1/3. The
        // right edge is 102 by symmetry. The width is (102 − 98 − 1) + 1/3 + 1/3 = 3.67.
        EXPECT_FLOAT_EQ(3.0f + 2 * float(1.0 / 3), r->Width) << "cursor " << cursor;
    }
}

TEST(Fwhm, ShownAsTheOperatorReadsIt)
{
    AcquisitionState state;
    state.McaSpectrum = BroadPeak;
    state.CursorChannel = 97;
    state.DisplayLowChannel = 0;
    state.DisplayHighChannel = 2047;
    FwhmClick(state);
    EXPECT_EQ(QStringLiteral("Peak   100.00 Ch."), state.Readouts.Edit1);
    EXPECT_EQ(QStringLiteral("    3.67 ch"), state.Readouts.FwhmVal);

    // A narrow peak: both edges fall on the peak channel itself.
    state.McaSpectrum = WithCounts(98, {10, 50, 100, 50, 10});
    state.CursorChannel = 100;
    FwhmClick(state);
    EXPECT_EQ(QStringLiteral("Peak   100.00 Ch."), state.Readouts.Edit1);
    // Half maximum 50 equals both neighbours, so L = R = 100. Each fraction is (100 − 50) / (100 −
    // 50) = 1, and the width is (100 − 100 − 1) + 1 + 1 = 1.
    EXPECT_EQ(QStringLiteral("    1.00 ch"), state.Readouts.FwhmVal);
}

TEST(Fwhm, TwoEqualHighestChannelsTakeTheLowerOne)
{
    const auto r = MeasureFwhm(WithCounts(98, {10, 80, 80, 10}), 100, 0, 2047);
    ASSERT_TRUE(r);
    // The tie between channels 99 and 100 goes to 99.
    EXPECT_EQ(99, r->PeakChannel);
}

TEST(Fwhm, NoMeasurementLeavesTheFieldsAndSaysSo)
{
    const struct {
        const char* name;
        Spectrum spectrum;
        std::int32_t cursor, lo, hi;
    } cases[] = {
        {"nothing near the cursor", WithCounts(200, {50}), 100, 0, 2047},
        {"only negative counts", WithCounts(98, {-5, -9, -5}), 100, 0, 2047},
        {"peak at the window's low edge", BroadPeak, 100, 100, 2047},
        {"peak above the window", BroadPeak, 100, 0, 99},
        {"edge search runs out on a flat shoulder", WithCounts(95, {100, 100, 100, 100, 100, 100}), 97, 94, 200},
        {"centroid over a zero sum", WithCounts(98, {-60, 0, 100, 0, -40}), 100, 0, 2047},
        {"cursor at the end of the array", Spectrum{}, 4095, 0, 4095},
    };
    for (const auto& c : cases) {
        AcquisitionState state;
        state.McaSpectrum = c.spectrum;
        state.CursorChannel = c.cursor;
        state.DisplayLowChannel = c.lo;
        state.DisplayHighChannel = c.hi;
        // The width readout is preset, so any overwrite by a failed measurement would show.
        state.Readouts.FwhmVal = QStringLiteral("    2.50 ch");
        FwhmClick(state);
        EXPECT_EQ(QStringLiteral("No peak measured"), state.Readouts.Edit1) << c.name;
        EXPECT_EQ(QStringLiteral("    2.50 ch"), state.Readouts.FwhmVal) << c.name;
    }
}

TEST(Fwhm, EdgeRunningOutAtTheViewSettlesInsideIt)
{
    // The right search meets no half-maximum channel before hi = 103, so
    // R = hi - 2 = 101, with its fraction toward channel 102.
    Spectrum s = WithCounts(97, {20, 60, 80, 100, 90, 70, 60});
    const auto r = MeasureFwhm(s, 100, 0, 103);
    ASSERT_TRUE(r);
    // L = 98 (S[97] = 20 <= 50), fL = (60 - 50) / 40; R = 101, fR = (90 - 50) / 20.
    EXPECT_FLOAT_EQ(float(101 - 98 - 1) + 0.25f + 2.0f, r->Width);
}

#include "activity/activity_calculation.h"

#include "support/spectrum_header.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

// This program links the calculation alone: nothing of the window's state,
// its drawing or its widgets, so a step that reached into them would not
// build here.

namespace {

// A spectrum of `count` in each of its 2048 channels, measured for `real`
// tenths of a second.
struct Flat {
    std::unique_ptr<Spectrum> Counts = std::make_unique<Spectrum>();
    SpectrumHeader Header;
    Flat(std::int32_t count, std::int32_t real, std::int16_t channels = 2048) : Header(HeaderWith(channels, real))
    {
        Counts->fill(0);
        std::fill_n(Counts->begin(), 2048, count);
    }
    SpectrumRead Read() const { return {*Counts, Header}; }
};

QString Shown(double v) { return QString::asprintf("%.1f", v); }

}  // namespace

// Flat spectra compress to twice their count per channel and stay flat when
// smoothed; the background is scaled by the ratio of the real times. The
// figures are worked out by hand: net = gross - scaled background over the
// window's width (ROI 1 is 83 channels, ROI 2 49, ROI 0 71); a row is
// count / T x factor, its uncertainty sqrt(gross) / T x factor; Cs-137 is
// Cs-All less Cs-134, K-40 less Cs-134 and at least 0; the limits are
// k sqrt(variance at zero) and twice that plus k^2 factor / T, with
// k = 1.645 and the background of a window its gross less its net.
TEST(WorkOutActivity, HandWorkedPairs)
{
    const struct Case {
        const char* name;
        std::int32_t sample, sampleReal, background, backgroundReal;
        RoiSum k40, csAll, cs134;
        const char* rows[4][2];    // Cs-All, Cs-134, Cs-137, K-40: activity, uncertainty
        const char* limits[4][2];  // decision threshold, detection limit
    } cases[] = {
        // Sample 5 for an hour, background 2 for two: net 10 - 2 = 8 per channel.
        {"flat sample over a flat background", 5, 36000, 2, 72000, {710, 568}, {830, 664}, {490, 392},
         {{"19.7", "0.9"}, {"17.4", "1.0"}, {"2.3", "0.9"}, {"282.3", "14.1"}},
         {{"0.8", "1.6"}, {"0.9", "1.9"}, {"1.9", "3.8"}, {"12.8", "27.0"}}},
        // No background: the net is the sample, and only Cs-137 and K-40,
        // which take the Cs-134 counts off, have a threshold above zero.
        {"empty background", 5, 36000, 0, 72000, {710, 710}, {830, 830}, {490, 490},
         {{"24.6", "0.9"}, {"21.8", "1.0"}, {"2.8", "0.9"}, {"352.9", "14.1"}},
         {{"0.0", "0.1"}, {"0.0", "0.1"}, {"1.6", "3.3"}, {"1.6", "4.7"}}},
        // More background than sample: every net is negative, Cs-137 keeps
        // its sign and K-40 is shown as 0.
        {"negative net", 2, 36000, 5, 36000, {284, -426}, {332, -498}, {196, -294},
         {{"-14.8", "0.5"}, {"-13.1", "0.6"}, {"-1.7", "0.5"}, {"0.0", "8.9"}},
         {{"2.0", "4.1"}, {"2.3", "4.7"}, {"2.8", "5.6"}, {"32.8", "67.0"}}},
    };
    for (const Case& c : cases) {
        const Flat sample(c.sample, c.sampleReal), background(c.background, c.backgroundReal);
        const ActivityOutcome outcome = WorkOutActivity(sample.Read(), background.Read());
        ASSERT_TRUE(outcome.Workings) << c.name;
        const ActivityWorkings& w = *outcome.Workings;
        EXPECT_EQ(ActivityRefusal::None, outcome.Refusal) << c.name;
        EXPECT_EQ(c.k40, w.Sums[0]) << c.name;
        EXPECT_EQ(c.csAll, w.Sums[1]) << c.name;
        EXPECT_EQ(c.cs134, w.Sums[2]) << c.name;
        EXPECT_EQ(ActivityFactor[0], w.Factors) << c.name;
        ASSERT_TRUE(w.Table && w.Limits) << c.name;
        for (size_t r = 0; r < 4; ++r) {
            EXPECT_EQ(QString::fromLatin1(c.rows[r][0]), Shown((*w.Table)[r].Activity)) << c.name << ", row " << r;
            EXPECT_EQ(QString::fromLatin1(c.rows[r][1]), Shown((*w.Table)[r].Uncertainty)) << c.name << ", row " << r;
            EXPECT_EQ(QString::fromLatin1(c.limits[r][0]), Shown((*w.Limits)[r].DecisionThreshold))
                << c.name << ", row " << r;
            EXPECT_EQ(QString::fromLatin1(c.limits[r][1]), Shown((*w.Limits)[r].DetectionLimit))
                << c.name << ", row " << r;
        }
        // What a memory keeps: channels 0..9 as read, the compressed and
        // smoothed counts above; the net spectrum ends at 1024 channels.
        EXPECT_EQ(c.sample, w.Sample[5]) << c.name;
        EXPECT_EQ(2 * c.sample, w.Sample[500]) << c.name;
        EXPECT_EQ(c.sample * 2 - w.Background[500], w.Net[500]) << c.name;
        EXPECT_EQ(0, w.Net[1024]) << c.name;
    }
}

TEST(WorkOutActivity, HugeCountsSaturateInsteadOfWrapping)
{
    const Flat sample(std::numeric_limits<std::int32_t>::max(), 36000), background(0, 36000);
    const ActivityOutcome outcome = WorkOutActivity(sample.Read(), background.Read());
    ASSERT_TRUE(outcome.Workings);
    const ActivityWorkings& w = *outcome.Workings;
    const std::int32_t top = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(top, w.Sample[500]) << "a channel pair beyond the range is held at its end";
    for (const RoiSum& sum : w.Sums) {
        EXPECT_EQ(top, sum.GrossSum);
        EXPECT_EQ(top, sum.NetSum);
    }
    ASSERT_TRUE(w.Table);
    for (const ActivityRow& row : *w.Table)
        EXPECT_TRUE(std::isfinite(row.Activity) && std::isfinite(row.Uncertainty)) << row.Label;
}

TEST(WorkOutActivity, RefusesWhatTheWindowsAndFactorsDoNotFit)
{
    const struct {
        const char* name;
        std::int16_t sampleChannels, backgroundChannels;
        std::int32_t backgroundReal;
        ActivityRefusal refusal;
    } cases[] = {
        {"512-channel sample", 512, 2048, 72000, ActivityRefusal::SampleChannels},
        {"4096-channel sample", 4096, 512, 72000, ActivityRefusal::SampleChannels},
        {"1024-channel background", 2048, 1024, 72000, ActivityRefusal::BackgroundChannels},
        {"background without a real time", 2048, 2048, 0, ActivityRefusal::BackgroundRealTime},
        {"background with a negative real time", 2048, 2048, -10, ActivityRefusal::BackgroundRealTime},
    };
    for (const auto& c : cases) {
        const Flat sample(5, 36000, c.sampleChannels), background(2, c.backgroundReal, c.backgroundChannels);
        const ActivityOutcome outcome = WorkOutActivity(sample.Read(), background.Read());
        EXPECT_EQ(c.refusal, outcome.Refusal) << c.name;
        EXPECT_FALSE(outcome.Workings) << c.name;
    }
}

TEST(WorkOutActivity, WithoutASampleRealTimeThereAreSumsButNoTable)
{
    const Flat sample(5, 0), background(2, 72000);
    const ActivityOutcome outcome = WorkOutActivity(sample.Read(), background.Read());
    ASSERT_TRUE(outcome.Workings);
    EXPECT_EQ(830, outcome.Workings->Sums[1].GrossSum);
    EXPECT_EQ(830, outcome.Workings->Sums[1].NetSum) << "a background scaled to no time takes nothing off";
    EXPECT_FALSE(outcome.Workings->Table);
    EXPECT_FALSE(outcome.Workings->Limits);
}

TEST(WorkOutActivity, SecondFactorSetWhenChosen)
{
    const Flat sample(5, 36000), background(2, 72000);
    const ActivityOutcome outcome = WorkOutActivity(sample.Read(), background.Read(), 1);
    ASSERT_TRUE(outcome.Workings && outcome.Workings->Table);
    EXPECT_EQ(ActivityFactor[1], outcome.Workings->Factors);
    // 664 counts over 3600 s at 134.92.
    EXPECT_EQ(QStringLiteral("24.9"), Shown((*outcome.Workings->Table)[0].Activity));
}

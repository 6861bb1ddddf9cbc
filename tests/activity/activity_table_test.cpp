#include "activity/activity_table.h"

#include "acquisition/plot_frame.h"
#include "analysis/roi_record.h"
#include "display/plot_renderer.h"
#include "support/plot_ink.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

WindowSums Sums(RoiSum k40, RoiSum csAll, RoiSum cs134) { return {k40, csAll, cs134}; }

// Expected figures worked out by hand: count / T x factor for the activity,
// sqrt(gross) / T x factor for the uncertainty; Cs-137 = Cs-All - Cs-134
// with the Cs-All uncertainty; K-40 less the Cs-134 activity, at least 0.
TEST(ActivityTable, RowsFromSumsRealTimeAndFactorSet)
{
    struct Case {
        const char* name;
        WindowSums sums;
        std::int32_t headerReal;
        std::int32_t altFactors;
        const char* figures[4][2];  // Cs-All, Cs-134, Cs-137, K-40: activity, uncertainty
    } cases[] = {
        // T = 1000 s. Cs-All 10 cps, Cs-134 4 cps, K-40 50 cps; sqrt(gross) 110, 70, 250.
        {"first factor set",
         Sums({62500, 50000}, {12100, 10000}, {4900, 4000}), 10000, 0,
         {{"1067.3", "11.7"}, {"640.5", "11.2"}, {"426.8", "11.7"}, {"94359.5", "475.0"}}},
        {"second factor set, same sums",
         Sums({62500, 50000}, {12100, 10000}, {4900, 4000}), 10000, 1,
         {{"1349.2", "14.8"}, {"822.6", "14.4"}, {"526.6", "14.8"}, {"99177.4", "500.0"}}},
        // T = 600 s. Cs-All 2 cps, Cs-134 5 cps: Cs-137 negative, shown with
        // its sign; K-40 0.25 cps x 1900 = 475 less 800.6 is shown as 0.
        {"negative Cs-137 and K-40",
         Sums({900, 150}, {2500, 1200}, {3600, 3000}), 6000, 0,
         {{"213.5", "8.9"}, {"800.6", "16.0"}, {"-587.1", "8.9"}, {"0.0", "95.0"}}},
        // A difference spectrum in Mem1 can sum to less than nothing: the
        // uncertainty is that of the count's size, never "nan".
        {"negative gross sums",
         Sums({-62500, -50000}, {-12100, -10000}, {-4900, -4000}), 10000, 0,
         {{"-1067.3", "11.7"}, {"-640.5", "11.2"}, {"-426.8", "11.7"}, {"0.0", "475.0"}}},
    };
    const char* labels[4] = {"Cs-All", "Cs-134", "Cs-137", "K-40"};
    for (const Case& c : cases) {
        const std::optional<ActivityTable> table = ComputeActivityTable(c.sums, c.headerReal, c.altFactors);
        ASSERT_TRUE(table.has_value()) << c.name;
        for (int row = 0; row < 4; ++row) {
            const ActivityRow& r = (*table)[size_t(row)];
            EXPECT_STREQ(r.Label, labels[row]) << c.name;
            const QString activity = ActivityText(r.Activity), uncertainty = ActivityText(r.Uncertainty);
            EXPECT_EQ(activity.size(), 12) << c.name << ", " << labels[row];
            EXPECT_EQ(activity.trimmed(), QString::fromLatin1(c.figures[row][0])) << c.name << ", " << labels[row];
            EXPECT_EQ(uncertainty.trimmed(), QString::fromLatin1(c.figures[row][1])) << c.name << ", " << labels[row];
        }
    }
}

TEST(ActivityTable, NoRealTimeMeansNoTable)
{
    const auto sums = Sums({100, 100}, {100, 100}, {100, 100});
    for (std::int32_t headerReal : {0, -10})
        EXPECT_FALSE(ComputeActivityTable(sums, headerReal, 0).has_value()) << "real time " << headerReal;
}

class ActivityOnThePlot : public testing::Test {
protected:
    std::unique_ptr<AcquisitionState> state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;

    void SetUp() override
    {
        const WindowSums sums = Sums({62500, 50000}, {12100, 10000}, {4900, 4000});
        std::copy(sums.begin(), sums.end(), s.RoiSums.begin());
        s.Mem1Header.SetHeaderReal(10000);
        s.BqValid = 1;
        for (int r = 0; r < 4; ++r)
            s.RoiTable[size_t(r)].On = 1;
    }
    QString Name(int r) const { return ElementNameText(s.RoiTable[size_t(r)]); }
};

TEST_F(ActivityOnThePlot, RowLabelsBecomeTheNamesOfRoisZeroToThree)
{
    RenderPlot(s);
    EXPECT_EQ(Name(0), QStringLiteral("K-40"));
    EXPECT_EQ(Name(1), QStringLiteral("Cs-All"));
    EXPECT_EQ(Name(2), QStringLiteral("Cs-134"));
    EXPECT_EQ(Name(3), QStringLiteral("Cs-137"));
}

// Rows at y 112, 124, 136, 148: the label at x 250 in its ROI's colour,
// then in cyan the activity ending at 350, "Bq/Kg" at 355, "+/-" at 400,
// the uncertainty ending at 450 and "Bq/Kg" at 455.
TEST_F(ActivityOnThePlot, RowsStandInPlaceInTheirColours)
{
    constexpr ColorRef green = MakeColorRef(0, 255, 0), yellow = MakeColorRef(255, 255, 0),
                       fuchsia = MakeColorRef(255, 0, 255);
    DrawLinearFrame(s, FrameSpectrum::With);  // no grid line through the K-40 row
    s.McaSpectrum.fill(0);  // the trace on the bottom row, clear of the table
    s.RoiTable[3].On = 0;   // its list entry would reach the table's first row
    s.RoiTable[0].Color = std::int32_t(green);
    s.RoiTable[1].Color = std::int32_t(yellow);
    s.RoiTable[2].Color = std::int32_t(fuchsia);
    RenderPlot(s);
    ExpectInk(s.Bitmaps.PlotBitmap, {
        {"Cs-All in ROI 1's colour", TextAt(250, 112, 28), yellow, true},
        {"Cs-134 in ROI 2's colour", TextAt(250, 124, 35), fuchsia, true},
        {"Cs-134 not in ROI 1's colour", TextAt(250, 124, 35), yellow, false},
        {"Cs-137 in ROI 1's colour", TextAt(250, 136, 35), yellow, true},
        {"K-40 in ROI 0's colour", TextAt(250, 148, 25), green, true},
        {"K-40 not in ROI 1's colour", TextAt(250, 148, 25), yellow, false},
        {"activity ends at 350", TextEndingAt(350, 112, 30), ColorCyan, true},
        {"its unit at 355", TextAt(355, 124, 29), ColorCyan, true},
        {"\"+/-\" at 400", TextAt(400, 136, 15), ColorCyan, true},
        {"uncertainty ends at 450", TextEndingAt(450, 148, 20), ColorCyan, true},
        {"its unit at 455", TextAt(455, 148, 29), ColorCyan, true},
        {"nothing between label and activity", QRect(290, 112, 8, 48), ColorCyan, false},
        {"no fifth row", TextAt(250, 160, 235), ColorCyan, false},
    });
}

TEST_F(ActivityOnThePlot, NothingIsDrawnOrNamedWithoutAResult)
{
    struct Case {
        const char* name;
        std::int32_t bqValid, headerReal;
    } cases[] = {{"no result", 0, 10000}, {"sample real time 0", 1, 0}};
    for (const Case& c : cases) {
        s.BqValid = c.bqValid;
        s.Mem1Header.SetHeaderReal(c.headerReal);
        for (int r = 0; r < 4; ++r)
            s.RoiTable[size_t(r)].On = 0;
        RenderPlot(s);
        const QImage without = s.Bitmaps.PlotBitmap.copy();
        s.BqValid = 0;
        RenderPlot(s);
        EXPECT_TRUE(s.Bitmaps.PlotBitmap == without) << c.name << ": no table";
        EXPECT_EQ(Name(1), QStringLiteral("Xx-NN")) << c.name;
    }
}

TEST_F(ActivityOnThePlot, SwitchingFactorSetsChangesTheTableWithoutNewSums)
{
    RenderPlot(s);  // names the ROIs, which the list shows from the next redraw on
    RenderPlot(s);
    const QImage first = s.Bitmaps.PlotBitmap.copy();
    s.AltFactors = 1;
    RenderPlot(s);
    EXPECT_FALSE(s.Bitmaps.PlotBitmap == first) << "second factor set drawn";
    EXPECT_EQ(s.RoiSums[1].NetSum, 10000) << "sums untouched";
    s.AltFactors = 0;
    RenderPlot(s);
    EXPECT_TRUE(s.Bitmaps.PlotBitmap == first) << "back to the first set";
}

}  // namespace

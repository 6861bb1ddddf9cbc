/*
 * Checks the frame geometry helpers in namespace frame, which turn decades, divisions, counts and
 * channel ranges into pixel rows and columns. It also checks the drawing functions that use them
 * to render the plot, Y-axis and X-axis bitmaps in AcquisitionState. The plot is 512 columns by
 * 312 rows, with row 311 at the bottom. The log scale spans six decades of 52 rows, and the linear
 * scale uses divisions of 62 rows. Drawing with a spectrum fills PlotColumnY with one row per
 * column, while drawing without it redraws only the scale strips.
 */
#include "acquisition/plot_frame.h"
#include "state/acquisition_state.h"
#include "state/color_ref.h"

#include <gtest/gtest.h>

using namespace frame;

TEST(PlotFrameGeometry, LogScaleLabelsLinesAndTicks)
{
    const int labels[] = {304, 253, 201, 149, 97, 45};
    for (int d = 0; d <= 5; ++d)
        EXPECT_EQ(labels[d], LogDecadeLabelY(d)) << "e" << d;
    EXPECT_EQ(316, LogDecadeLineY(0));
    EXPECT_EQ(5, LogDecadeLineY(6) + 1) << "closing line at h - 6 dh";
    EXPECT_EQ(316 - 16, LogMinorTickY(0, 2)) << "rnd(log10(2) * 52) = 16";
    EXPECT_EQ(316 - 50, LogMinorTickY(0, 9));
    EXPECT_EQ(264 - 36, LogMinorTickY(1, 5)) << "rnd(log10(5) * 52) = rnd(36.35)";
}

TEST(PlotFrameGeometry, LinearScaleDivisions)
{
    EXPECT_EQ(316, LinearDivisionLineY(0));
    EXPECT_EQ(68, LinearDivisionLineY(4));
    // Linear division lines step 62 rows up from 316, so division 4 is at 68, and minor tick k
    // sits k × 6.2 rows above its line.
    EXPECT_EQ(316 - 6, LinearMinorTickY(0, 1)) << "rnd(6.2)";
    EXPECT_EQ(316 - 31, LinearMinorTickY(0, 5)) << "rnd(31.0)";
    EXPECT_EQ(316 - 56, LinearMinorTickY(0, 9)) << "rnd(55.8)";
}

TEST(PlotFrameGeometry, CountRows)
{
    // One count or fewer lands on the bottom row. Above that, the rows fit 312 minus the whole
    // part of log10(counts) × 52. For example, 5000 gives 192.3 and so row 120, while 10^8 gives a
    // row above the image.
    const struct {
        std::int32_t counts;
        int row;
    } log[] = {{0, 311}, {-5, 311}, {1, 311}, {2, 297}, {10, 260}, {5000, 120}, {1000000, 0}, {100000000, -104}};
    for (const auto& c : log)
        EXPECT_EQ(c.row, LogCountY(c.counts)) << c.counts << " counts, log";

    // Rows fit 312 minus the whole part of 312 × counts / full scale, with the bottom row for 1
    // count of 250 or fewer. The 2e9 case needs that product carried past 32 bits to reach -312.
    const struct {
        std::int32_t counts, fullScale;
        int row;
    } linear[] = {{125, 250, 156}, {250, 250, 0}, {0, 250, 311}, {-10, 250, 311}, {1, 250, 311},
                  {2000000000, 1000000000, -312}, {1000000000, 1000000000, 0}};
    for (const auto& c : linear)
        EXPECT_EQ(c.row, LinearCountY(c.counts, c.fullScale)) << c.counts << " of " << c.fullScale;
}

TEST(PlotFrameGeometry, ChannelAxisSteps)
{
    // The step follows the span high − low, and the major count is span / step. So 0..2047 gives
    // ten majors at k × 200 × 512 / 2047 pixels, with nine minors each.
    const ChannelTicks full = ChannelAxisTicks(0, 2047);
    EXPECT_EQ(200, full.step);
    ASSERT_EQ(10u, full.major.size());
    EXPECT_EQ(90u, full.minor.size());
    EXPECT_EQ(0, full.major[0]);
    EXPECT_EQ(200 * 512 / 2047, full.major[1]);
    EXPECT_EQ(9 * 200 * 512 / 2047, full.major[9]);
    EXPECT_EQ(5, full.minor[0]) << "rnd(int(200*512/2047) * 0.1) = rnd(5.0)";

    const ChannelTicks narrow = ChannelAxisTicks(100, 300);
    EXPECT_EQ(10, narrow.step);
    EXPECT_EQ(20u, narrow.major.size());
    EXPECT_TRUE(narrow.minor.empty());

    // A span of 259 still steps by 10 while 260 steps by 50, and 4095 / 200 gives 20 majors. Spans
    // of 9, 0 and a reversed range give step 0 and no ticks.
    const struct {
        int low, high, step, majors;
    } cases[] = {
        {0, 259, 10, 25}, {0, 260, 50, 5}, {0, 550, 100, 5}, {0, 1100, 200, 5}, {0, 4095, 200, 20},
        {0, 9, 0, 0},     {5, 5, 0, 0},    {300, 100, 0, 0},
    };
    for (const auto& c : cases) {
        const ChannelTicks t = ChannelAxisTicks(c.low, c.high);
        EXPECT_EQ(c.step, t.step) << c.low << ".." << c.high;
        EXPECT_EQ(size_t(c.majors), t.major.size()) << c.low << ".." << c.high;
    }
}

TEST(PlotFrame, StartUpFrameShowsTheRampOnTheLogScale)
{
    AcquisitionState state;
    // The start-up state is already drawn when constructed, so its bitmaps and PlotColumnY are
    // read without calling a draw function.
    EXPECT_EQ(1, state.LogScale);
    // Column x covers channels 4x .. 4x+3 at 2048 channels; its top is the largest.
    for (int x : {1, 100, 511})
        EXPECT_EQ(LogCountY(4 * x + 3), state.PlotColumnY[size_t(x)]) << "column " << x;
    const QImage& plot = state.Bitmaps.PlotBitmap;
    EXPECT_EQ(QColor(0, 255, 0), plot.pixelColor(0, 311)) << "channel 0 on the bottom row";
    // The first decade line lies 52 rows above the bottom row, in dark red.
    EXPECT_EQ(QColor(128, 0, 0), plot.pixelColor(200, 311 - 52)) << "grid line of the first decade";
    EXPECT_EQ(QColor(0, 0, 0), plot.pixelColor(200, 100)) << "empty plot above the ramp";
    EXPECT_EQ(QColor(Qt::black), state.Bitmaps.YAxisBitmap.pixelColor(8, 316)) << "scale line";
    EXPECT_EQ(QColor(Qt::black), state.Bitmaps.XAxisBitmap.pixelColor(0, 17)) << "first channel tick";
    EXPECT_EQ(ButtonFaceColor(), state.Bitmaps.XAxisBitmap.pixelColor(0, 18)) << "below the tick";
}

TEST(PlotFrame, QuickSpectrumRowsOnTheImage)
{
    AcquisitionState state;
    state.McaSpectrum.fill(5000);
    DrawLogFrame(state, FrameSpectrum::With);
    EXPECT_EQ(120, state.PlotColumnY[7]);
    EXPECT_EQ(QColor(0, 255, 0), state.Bitmaps.PlotBitmap.pixelColor(7, 120));

    state.McaSpectrum.fill(125);
    state.VfsIndex = 2;  // 250 counts
    state.SpectrumColor = ColorCyan;
    // DrawLinearFrame switches LogScale to 0 and clears the image before drawing, so the log trace
    // at row 120 disappears. Here 125 of 250 counts gives row 156.
    DrawLinearFrame(state, FrameSpectrum::With);
    EXPECT_EQ(0, state.LogScale);
    EXPECT_EQ(156, state.PlotColumnY[7]);
    EXPECT_EQ(QColor(0, 255, 255), state.Bitmaps.PlotBitmap.pixelColor(7, 156)) << "linear uses SpectrumColor";
    EXPECT_EQ(QColor(0, 0, 0), state.Bitmaps.PlotBitmap.pixelColor(7, 120)) << "old log trace is gone";

    // Counts above full scale fall outside the image and are not drawn.
    state.McaSpectrum.fill(1000);
    DrawLinearFrame(state, FrameSpectrum::With);
    EXPECT_LT(state.PlotColumnY[7], 0);
}

TEST(PlotFrame, FewerChannelsThanColumnsPreviewNothing)
{
    AcquisitionState state;
    // With fewer channels than the 512 columns, no column is computed, so PlotColumnY keeps the
    // 42s and no trace is drawn.
    state.ChannelCount = 256;
    state.PlotColumnY.fill(42);
    DrawLogFrame(state, FrameSpectrum::With);
    EXPECT_EQ(42, state.PlotColumnY[0]);
    EXPECT_NE(QColor(0, 255, 0), state.Bitmaps.PlotBitmap.pixelColor(0, 311));

    // 4096 channels: eight per column, reaching the last entry of the array.
    state.ChannelCount = 4096;
    state.McaSpectrum.fill(0);
    state.McaSpectrum[4095] = 5000;
    DrawLogFrame(state, FrameSpectrum::With);
    EXPECT_EQ(120, state.PlotColumnY[511]);
    EXPECT_EQ(311, state.PlotColumnY[510]);
}

TEST(PlotFrame, WithoutSpectrumOnlyTheScaleStripsChange)
{
    AcquisitionState state;
    const QImage before = state.Bitmaps.PlotBitmap;
    state.DisplayLowChannel = 100;
    state.DisplayHighChannel = 300;
    // FrameSpectrum::Without leaves the plot image identical and redraws the X axis for the
    // 100..300 window.
    DrawLinearFrame(state, FrameSpectrum::Without);
    EXPECT_EQ(0, state.LogScale);
    EXPECT_EQ(before, state.Bitmaps.PlotBitmap);
    // Twenty ticks 10 channels apart: the second one at 10 * 512 / 200 = 25.
    EXPECT_EQ(QColor(Qt::black), state.Bitmaps.XAxisBitmap.pixelColor(25, 10));
    EXPECT_EQ(ButtonFaceColor(), state.Bitmaps.XAxisBitmap.pixelColor(5, 10)) << "no minor ticks at step 10";
}

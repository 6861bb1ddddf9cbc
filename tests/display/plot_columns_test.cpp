/*
 * Checks how the plot turns counts into rows and a channel window into 512 columns. Rows count
 * down from 311, the bottom of a 312-row plot, to 0 at the top; negative rows lie above the plot.
 * MapColumns decides between compressed windows (several channels per column) and expanded ones
 * (several columns per channel). Its result feeds ComputePlotColumns, RoiShadeColumns and
 * CursorMarker, so each test builds the mapping first.
 */
#include "display/plot_columns.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace {

constexpr int W = 512;
constexpr CountScale Log{true, 0};
CountScale Linear(std::int32_t fullScale) { return {false, fullScale}; }

TEST(CountRow, FollowsTheScaleRules)
{
    struct Case {
        const char* name;
        CountScale scale;
        std::int32_t counts;
        int row;
    } cases[] = {
        {"linear 250: half scale", Linear(250), 125, 156},
        {"linear 250: full scale reaches the top row", Linear(250), 250, 0},
        {"linear 250: empty channel on the bottom row", Linear(250), 0, 311},
        {"linear 250: twice full scale leaves the top", Linear(250), 500, -312},
        {"linear 250: negative stays on the bottom row", Linear(250), -40, 311},
        {"linear 100: largest count is held far above the plot", Linear(100), INT32_MAX, TopRowLimit},
        {"log: empty channel on the bottom row", Log, 0, 311},
        {"log: one count 7 rows up", Log, 1, 305},
        {"log: negative count like one count", Log, -3, 305},
        {"log: two counts", Log, 2, 297},
        {"log: 5000 counts", Log, 5000, 120},
        {"log: a million counts at the top row", Log, 1000000, 0},
        {"log: two million above the top", Log, 2000000, -15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountRow(c.counts, c.scale), c.row) << c.name;
}

// The log rows come from a table of scale steps; every count must land on
// the row the formula H - trunc(log10(v) x 52) gives, above all at the steps.
TEST(CountRow, LogRowsMatchTheFormulaAtEveryStep)
{
    // 52 rows per decade fill the 312 rows over six decades, so 1000000 counts reach row 0.
    auto formula = [](std::int64_t v) { return 312 - int(std::log10(double(v)) * 52); };
    for (std::int64_t v = 2; v <= 200000; ++v)
        ASSERT_EQ(CountRow(std::int32_t(v), Log), std::min(formula(v), 311)) << "counts " << v;
    // 10^(485/52) is about 2.1e9, the last step below INT32_MAX. The values checked lie within 2
    // of each step, where log10 rounding is most likely to flip the row.
    for (int h = 1; h <= 485; ++h) {
        const auto step = std::int64_t(std::pow(10.0, h / 52.0));
        const std::int64_t last = std::min<std::int64_t>(step + 2, INT32_MAX);
        for (std::int64_t v = std::max<std::int64_t>(2, step - 2); v <= last; ++v)
            ASSERT_EQ(CountRow(std::int32_t(v), Log), formula(v)) << "counts " << v << " near step " << h;
    }
    EXPECT_EQ(CountRow(INT32_MAX, Log), formula(INT32_MAX)) << "largest count";
}

TEST(MapColumns, SpreadsTheWindowOverTheColumns)
{
    struct Case {
        const char* name;
        std::int32_t low, high;
        int channelsPerColumn, columnsPerChannel;
        std::int64_t channelOfLastColumn;  // first channel shown in column 511
    } cases[] = {
        {"2048 channels, four per column", 0, 2047, 4, 0, 2044},
        {"1000 channels draw only their first 512", 100, 1099, 1, 0, 611},
        {"200 channels, two columns each: 256 drawn", 300, 499, 0, 2, 555},
        {"3 channels", 10, 12, 0, 170, 13},
        {"reversed window shows one channel", 50, 40, 0, 512, 50},
    };
    for (const Case& c : cases) {
        const ColumnMapping m = MapColumns(c.low, c.high, W);
        EXPECT_EQ(m.ChannelsPerColumn, c.channelsPerColumn) << c.name;
        EXPECT_EQ(m.ColumnsPerChannel, c.columnsPerChannel) << c.name;
        const std::int64_t shown =
            m.Expanded() ? c.low + (W - 1) / m.ColumnsPerChannel : c.low + std::int64_t(W - 1) * m.ChannelsPerColumn;
        EXPECT_EQ(shown, c.channelOfLastColumn) << c.name;
    }
}

TEST(ComputePlotColumns, TopAndBottomAreTheColumnsLargestAndSmallestCount)
{
    Spectrum s{};
    // Column 0 of a four-per-column window: 10, 2000, 3, 50.
    s[0] = 10, s[1] = 2000, s[2] = 3, s[3] = 50;
    // Column 1: every channel above the smallest count's start value.
    for (int c = 4; c < 8; ++c)
        s[size_t(c)] = 20000000;
    // Column 2: negative counts only; the largest count starts at 0.
    for (int c = 8; c < 12; ++c)
        s[size_t(c)] = -5;
    ColumnRows top{}, bottom{};
    ComputePlotColumns(s, MapColumns(0, 2047, W), Log, W, top, bottom);
    EXPECT_EQ(top[0], 141) << "column 0 top: 2000 counts";
    EXPECT_EQ(bottom[0], 288) << "column 0 bottom: 3 counts";
    EXPECT_EQ(top[1], -67) << "column 1 top: 20000000 counts";
    // The smallest count starts at 16000000 (row -62), so a column whose counts all exceed it
    // keeps that start value.
    EXPECT_EQ(bottom[1], -62) << "column 1 bottom: held at 16000000 counts";
    EXPECT_EQ(top[2], 311) << "column 2 top: 0 counts";
    EXPECT_EQ(bottom[2], 305) << "column 2 bottom: a negative count";

    // Expanded: both rows of a column are its one channel's row.
    ComputePlotColumns(s, MapColumns(0, 3, W), Log, W, top, bottom);
    // The window 0..3 gives 128 columns per channel, so column 128 is channel 1 with its 2000
    // counts.
    EXPECT_EQ(top[128], CountRow(2000, Log)) << "expanded column 128 shows channel 1";
    EXPECT_EQ(bottom[128], top[128]) << "expanded column 128";
}

TEST(ComputePlotColumns, ChannelsBeyondTheArrayCountAsZero)
{
    Spectrum s;
    s.fill(1000);
    struct Case {
        const char* name;
        std::int32_t low, high;
        int column;  // a column whose channels lie (partly) outside 0..4095
    } cases[] = {
        {"expanded past the end", 4000, 4199, 400},
        {"compressed past the end", 3584, 7679, 100},
        {"compressed from below zero", -8, 4087, 0},
        {"window far beyond the array", 2000000000, 2100000000, 300},
    };
    for (const Case& c : cases) {
        ColumnRows top{}, bottom{};
        ComputePlotColumns(s, MapColumns(c.low, c.high, W), Log, W, top, bottom);
        EXPECT_EQ(bottom[size_t(c.column)], 311) << c.name;
    }
}

TEST(RoiShadeColumns, ShadesOnlyRoisEndingInsideThePlot)
{
    struct Case {
        const char* name;
        std::int32_t windowLow, windowHigh, roiLow, roiHigh;
        bool shaded;
        int first, end;
    } cases[] = {
        {"inside, four channels per column", 0, 2047, 600, 650, true, 150, 162},
        {"starting left of the window is shaded from column 0", 400, 2447, 300, 500, true, 0, 25},
        {"high end at the right edge", 0, 2047, 1500, 2048, false, 0, 0},
        {"high end beyond the window", 0, 2047, 1500, 3000, false, 0, 0},
        {"high end in column 0", 0, 2047, 0, 3, false, 0, 0},
        {"expanded, two columns per channel", 100, 299, 110, 120, true, 20, 40},
        {"reversed ROI shades nothing", 0, 2047, 700, 600, true, 175, 150},
    };
    for (const Case& c : cases) {
        const std::optional<ColumnSpan> span =
            RoiShadeColumns(MapColumns(c.windowLow, c.windowHigh, W), c.roiLow, c.roiHigh, W);
        ASSERT_EQ(span.has_value(), c.shaded) << c.name;
        if (span) {
            EXPECT_EQ(span->First, c.first) << c.name;
            EXPECT_EQ(span->End, c.end) << c.name;
        }
    }
}

TEST(CursorMarker, StandsOnItsColumnOrInTheMiddleOfItsChannel)
{
    struct Case {
        const char* name;
        std::int32_t low, high, cursor;
        bool shown;
        int x, rowColumn;
    } cases[] = {
        {"compressed", 0, 2047, 1024, true, 256, 256},
        {"column 0 gets no marker", 0, 2047, 3, false, 0, 0},
        {"left of the window", 100, 2147, 50, false, 0, 0},
        {"right of the plot", 0, 2047, 2048, false, 0, 0},
        {"expanded, middle of the channel's columns", 100, 299, 150, true, 101, 100},
    };
    for (const Case& c : cases) {
        const std::optional<MarkerPlace> m = CursorMarker(MapColumns(c.low, c.high, W), c.cursor, W);
        ASSERT_EQ(m.has_value(), c.shown) << c.name;
        if (m) {
            EXPECT_EQ(m->X, c.x) << c.name;
            EXPECT_EQ(m->RowColumn, c.rowColumn) << c.name;
        }
    }
}

}  // namespace

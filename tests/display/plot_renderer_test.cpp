#include "display/plot_renderer.h"

#include "acquisition/plot_frame.h"
#include "analysis/roi_record.h"
#include "display/plot_columns.h"
#include "drawing/canvas.h"
#include "state/acquisition_state.h"
#include "support/plot_ink.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr ColorRef Yellow = MakeColorRef(255, 255, 0);
constexpr ColorRef Fuchsia = MakeColorRef(255, 0, 255);
constexpr ColorRef Navy = MakeColorRef(0, 0, 128);

class PlotRenderer : public testing::Test {
protected:
    std::unique_ptr<AcquisitionState> state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;

    QRgb At(int x, int y) const { return s.Bitmaps.PlotBitmap.pixel(x, y); }
    static QRgb Rgb(ColorRef c) { return ToQColor(c).rgb(); }

    void SwitchOn(int r, std::int32_t low, std::int32_t high, ColorRef color)
    {
        RoiRecord& roi = s.RoiTable[size_t(r)];
        roi.Defined = roi.On = 1;
        roi.LowCh = low;
        roi.HighCh = high;
        roi.Color = std::int32_t(color);
    }

    // Pixels of exactly this colour in columns x0 .. x1 - 1, rows y0 .. y1 - 1.
    int Count(ColorRef color, int x0, int x1, int y0, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += At(x, y) == Rgb(color);
        return n;
    }
    int Ink(ColorRef color, const QRect& box) const { return InkPixels(s.Bitmaps.PlotBitmap, color, box); }
};

TEST_F(PlotRenderer, FlatTraceLiesOnTheRowOfItsCount)
{
    struct Case {
        const char* name;
        bool log;
        std::int32_t counts;
        int row;
    } cases[] = {
        {"linear 250, 125 counts", false, 125, 156},
        {"linear 250, 250 counts", false, 250, 0},
        {"log, 5000 counts", true, 5000, 120},
        {"log, 2 counts", true, 2, 297},
    };
    s.DisplayLowChannel = 0;
    s.DisplayHighChannel = 511;  // one channel per column: steps
    s.VfsIndex = 2;
    for (const Case& c : cases) {
        c.log ? DrawLogFrame(s, FrameSpectrum::Without) : DrawLinearFrame(s, FrameSpectrum::Without);
        s.McaSpectrum.fill(c.counts);
        RenderPlot(s);
        EXPECT_EQ(At(100, c.row), Rgb(s.SpectrumColor)) << c.name;
        if (c.row > 0) {
            EXPECT_NE(At(100, c.row - 1), Rgb(s.SpectrumColor)) << c.name << ", row above";
        }
        EXPECT_NE(At(100, c.row + 1), Rgb(s.SpectrumColor)) << c.name << ", row below";
    }
}

TEST_F(PlotRenderer, RoiEndingOutsideThePlotIsListedButNotShaded)
{
    s.McaSpectrum.fill(100);  // log scale: row 208
    SwitchOn(0, 600, 650, Yellow);
    SwitchOn(1, 1500, 2048, Fuchsia);  // high end in column 512
    RenderPlot(s);

    EXPECT_EQ(Count(Yellow, 155, 156, 209, 311), 102) << "column 155 shaded from the bottom row up to the trace";
    EXPECT_EQ(s.RoiTable[1].GrossCounts, 54900) << "ROI 1 summed";
    EXPECT_GT(Ink(Fuchsia, TextAt(420, 35, 30)), 0) << "ROI 1 listed";
    EXPECT_EQ(Ink(Fuchsia, QRect(0, 0, 420, 312)), 0) << "ROI 1 neither shaded nor labelled at its peak";
}

// Columns of two or more channels are min-max bars; at one channel per
// column the live trace is drawn as steps, while a snapshot is a line
// through the column bottoms.
TEST_F(PlotRenderer, TraceFormFollowsTheChannelsPerColumn)
{
    DrawLinearFrame(s, FrameSpectrum::Without);  // full scale 250: 250 counts on row 0
    struct Case {
        const char* name;
        std::int32_t high;       // of the window from channel 0
        std::int32_t tall;       // the one channel holding 250 counts
        bool snapshot;           // the picture frozen and laid over itself
        int x, y;                // a pixel that tells the form apart
        ColorRef ink;
    } cases[] = {
        // Column 100 holds channels 200 (250 counts) and 201 (none): a bar
        // over the whole column. A step would cross to column 101 halfway.
        {"two channels per column: a bar", 1023, 200, false, 100, 50, ColorGreen},
        {"two channels per column: no step into the next column", 1023, 200, false, 101, 50, ColorBlack},
        // One channel per column, channel 100 tall: the step falls back to
        // the bottom along column 101.
        {"one channel per column: live steps", 511, 100, false, 101, 50, ColorGreen},
        {"one channel per column: no slope", 511, 100, false, 99, 250, ColorBlack},
        // The snapshot's line rises from column 99 to the top of column 100.
        {"one channel per column: snapshot slope", 511, 100, true, 99, 250, ColorCyan},
        {"one channel per column: live step under the snapshot", 511, 100, true, 101, 50, ColorGreen},
    };
    for (const Case& c : cases) {
        s.DisplayHighChannel = c.high;
        s.McaSpectrum.fill(0);
        s.McaSpectrum[size_t(c.tall)] = 250;
        s.OverlayMcaOn = 0;
        s.CursorChannel = 4000;  // no marker
        RenderPlot(s);
        if (c.snapshot) {
            s.McaSnapshot.TopY = s.PlotColumnY;
            s.McaSnapshot.BottomY = s.PlotColumnBottomY;
            s.OverlayMcaOn = 1;
            RenderPlot(s);
        }
        EXPECT_EQ(At(c.x, c.y), Rgb(c.ink)) << c.name;
    }
}

TEST_F(PlotRenderer, TitleAndFullScaleLabel)
{
    s.ShownName = QStringLiteral("MCA");
    const QRect title = TextAt(50, 5, 50), scaleLabel = TextAt(10, 18, 25);
    struct Case {
        const char* name;
        bool log;
        std::int32_t running;
        ColorRef titleInk, absentInk;
        bool scaleLabelDrawn;  // over what the frame shows there
    } cases[] = {
        {"idle, log", true, 0, ColorWhite, ColorRed, false},
        {"idle, linear", false, 0, ColorWhite, ColorRed, true},
        {"running: ACQ in red", true, 1, ColorRed, ColorWhite, false},
    };
    for (const Case& c : cases) {
        c.log ? DrawLogFrame(s, FrameSpectrum::With) : DrawLinearFrame(s, FrameSpectrum::With);
        s.Running = c.running;
        RenderPlot(s);
        EXPECT_GT(Ink(c.titleInk, title), 0) << c.name << ": title";
        EXPECT_EQ(Ink(c.absentInk, title), 0) << c.name << ": title";
        EXPECT_EQ(s.Bitmaps.PlotBitmap.copy(scaleLabel) != s.Bitmaps.PlotBackground.copy(scaleLabel), c.scaleLabelDrawn)
            << c.name << ": full-scale label";
    }
}

// ROI 2 over a flat spectrum with a flat-topped peak in its middle: listed
// on the third row in its colour with both sums in cyan, and marked with the
// first two characters of its name above the first of its highest columns.
TEST_F(PlotRenderer, RoiListEntryAndPeakLabel)
{
    s.McaSpectrum.fill(100);  // log scale, four channels per column
    for (int c = 620; c < 644; ++c)
        s.McaSpectrum[size_t(c)] = 5000;  // columns 155 .. 160, row 120
    SwitchOn(2, 600, 650, Yellow);
    SetElementName(s.RoiTable[2], QStringLiteral("Cs-137"));
    s.CursorChannel = 4000;  // no marker
    RenderPlot(s);

    ExpectInk(s.Bitmaps.PlotBitmap, {
        {"name on the third row", TextAt(420, 65, 36), Yellow, true},
        {"gross sum on the third row", TextEndingAt(510, 65, 30), ColorCyan, true},
        {"net sum below it", TextEndingAt(510, 78, 30), ColorCyan, true},
        {"nothing on the second row", TextAt(420, 35, 90), Yellow, false},
        {"peak label 18 rows above the peak, 6 columns left", TextAt(149, 102, 13), Yellow, true},
        {"not above a later column of the peak", TextAt(163, 102, 7), Yellow, false},
        {"nothing above the peak label", QRect(0, 0, 420, 102), Yellow, false},
    });
    EXPECT_EQ(s.RoiTable[2].GrossCounts, 27 * 100 + 24 * 5000) << "gross sum stored";
    EXPECT_EQ(s.RoiTable[2].NetCounts, 122700 - (100 + 100) * 50 / 2) << "net sum stored";
}

TEST_F(PlotRenderer, RoisTenToFifteenLeaveNothing)
{
    RenderPlot(s);
    const QImage without = s.Bitmaps.PlotBitmap.copy();
    for (int r = 10; r < RoiCount; ++r) {
        SwitchOn(r, 600, 650, Yellow);
        s.RoiTable[size_t(r)].GrossCounts = s.RoiTable[size_t(r)].NetCounts = 7;
    }
    RenderPlot(s);
    EXPECT_TRUE(s.Bitmaps.PlotBitmap == without) << "image unchanged";
    for (int r = 10; r < RoiCount; ++r) {
        EXPECT_EQ(s.RoiTable[size_t(r)].GrossCounts, 7) << "ROI " << r;
        EXPECT_EQ(s.RoiTable[size_t(r)].NetCounts, 7) << "ROI " << r;
    }
}

TEST_F(PlotRenderer, CountRateReadsZeroWhenNoRunIsGoingOn)
{
    struct Case {
        const char* name;
        std::int32_t running;
        const char* kcps;
    } cases[] = {{"idle", 0, "    0.00"}, {"running", 1, "   12.50"}};
    for (const Case& c : cases) {
        s.Running = c.running;
        s.CountRate = 12.5f;
        RenderPlot(s);
        EXPECT_EQ(RunFigureTexts(s)[frame::PanelRate], QString::fromLatin1(c.kcps)) << c.name;
    }
    EXPECT_EQ(RunFigureTexts(s)[frame::PanelPreset], QStringLiteral("  3600.0")) << "preset of one hour";
}

TEST_F(PlotRenderer, Label7ShowsTheCountAtTheCursor)
{
    struct Case {
        const char* name;
        std::int32_t cursor;
        const char* text;
    } cases[] = {{"start-up ramp", 1024, "1024"}, {"last channel", 4095, "4095"}, {"beyond the array", 5000, "0"}};
    for (const Case& c : cases) {
        s.CursorChannel = c.cursor;
        RenderPlot(s);
        EXPECT_EQ(s.Readouts.Label7, QString::fromLatin1(c.text)) << c.name;
    }
}

TEST_F(PlotRenderer, CursorMarkerRisesTwentyFiveRowsAboveTheTrace)
{
    s.McaSpectrum.fill(100);  // log scale: row 208
    s.CursorChannel = 1024;   // column 256
    RenderPlot(s);
    EXPECT_EQ(Count(ColorRed, 256, 257, 183, 208), 25) << "marker rows";
    EXPECT_NE(At(256, 182), Rgb(ColorRed)) << "above the marker";
    EXPECT_EQ(At(256, 208), Rgb(s.SpectrumColor)) << "trace under the marker";
}

TEST_F(PlotRenderer, SnapshotsAreDrawnInTheirColoursInOrder)
{
    s.McaSpectrum.fill(0);
    s.Mem1Snapshot.TopY.fill(50);
    s.Mem1Snapshot.BottomY.fill(50);
    s.Mem3Snapshot = s.Mem1Snapshot;
    s.McaSnapshot.TopY.fill(80);
    s.McaSnapshot.BottomY.fill(80);

    RenderPlot(s);
    EXPECT_EQ(Count(ColorCyan, 100, 101, 0, 312), 0) << "snapshots off";

    s.OverlayMcaOn = s.OverlayMem1On = s.OverlayMem3On = 1;
    RenderPlot(s);
    EXPECT_EQ(At(100, 80), Rgb(ColorCyan)) << "MCA snapshot";
    EXPECT_EQ(At(100, 50), Rgb(Navy)) << "Mem3 drawn over Mem1";
}

// Whatever the window, limits, cursor and rows hold, the redraw stays inside
// its arrays and images (checked by the sanitizer build) and keeps rows in
// range.
TEST_F(PlotRenderer, ExtremeStatesStayInsideTheArrays)
{
    struct Case {
        const char* name;
        std::int32_t low, high, cursor, roiLow, roiHigh, counts, snapshotRow;
        std::int32_t vfs, log;
    } cases[] = {
        {"ROI at the array's ends", 0, 4095, 4095, 0, 4095, 1000, 100, 2, 1},
        {"ROI limits at the int range", 0, 2047, 0, INT32_MIN, INT32_MAX, 7, 0, 2, 1},
        {"window beyond the array", 4000, 9000, 8000, 4090, 4100, INT32_MAX, INT32_MIN, 1, 0},
        {"reversed window", 300, 10, -5, 20, 10, INT32_MIN, INT32_MAX, 0, 0},
        {"window at the int range", INT32_MIN, INT32_MAX, INT32_MAX, 5, 7, -1, 300, 99, 0},
    };
    for (const Case& c : cases) {
        s.DisplayLowChannel = c.low;
        s.DisplayHighChannel = c.high;
        s.CursorChannel = c.cursor;
        s.VfsIndex = c.vfs;
        s.LogScale = c.log;
        s.McaSpectrum.fill(c.counts);
        for (int r = 0; r < 10; ++r)
            SwitchOn(r, c.roiLow, c.roiHigh, Yellow);
        s.McaSnapshot.TopY.fill(c.snapshotRow);
        s.McaSnapshot.BottomY.fill(c.snapshotRow / -2);
        s.OverlayMcaOn = 1;
        RenderPlot(s);
        for (int x = 0; x < frame::PlotW; ++x) {
            ASSERT_GE(s.PlotColumnY[size_t(x)], TopRowLimit) << c.name << ", column " << x;
            ASSERT_LE(s.PlotColumnBottomY[size_t(x)], frame::PlotH - 1) << c.name << ", column " << x;
        }
    }
}

// The plot's texts stand at fixed places; in the plot font, everyday
// figures must fit between their neighbours.
TEST(PlotText, EverydayFiguresFitBetweenTheirNeighbours)
{
    QImage plot(frame::PlotW, frame::PlotH, QImage::Format_RGB32);
    QPainter painter(&plot);
    painter.setFont(PlotFont());
    const QFontMetrics metrics = painter.fontMetrics();
    auto width = [&](const char* text) { return metrics.horizontalAdvance(QString::fromLatin1(text)); };
    struct Case {
        const char* name;
        int leftX;  // left-aligned text starts here
        const char* left;
        int rightEndX;  // right-aligned text ends here
        const char* right;
    } cases[] = {
        {"ROI list: a table label beside a seven-digit sum", 420, "Cs-137", 510, "1371353.0"},
        {"ROI list: a full label beside a six-digit sum", 420, "Element", 510, "999999.9"},
        {"activity row: label beside its activity", 250, "Cs-137", 350, "99999.9"},
        {"activity row: unit before \"+/-\"", 355, "Bq/Kg", 400, ""},
        {"activity row: \"+/-\" before the uncertainty", 400, "+/-", 450, "999.9"},
    };
    for (const Case& c : cases)
        EXPECT_LE(c.leftX + width(c.left), c.rightEndX - width(c.right)) << c.name;
    EXPECT_LE(metrics.height(), 12) << "activity rows are 12 pixels apart";
}

TEST_F(PlotRenderer, ReleasedImagesAreNotDrawnOn)
{
    s.Bitmaps.PlotBitmap = QImage();
    s.Bitmaps.PlotBackground = QImage();
    RenderPlot(s);
    EXPECT_TRUE(s.Bitmaps.PlotBitmap.isNull());
}

}  // namespace

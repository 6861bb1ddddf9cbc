/*
 * Tests PrintInPaperColours, which puts an AcquisitionState into paper colours (black text on a
 * white ground), redraws the plot, runs the given print callback and then restores the screen
 * look. Look takes a deep copy of every bitmap and both colours, so one equality check covers the
 * whole look before and after. ShowSomething fills the spectrum, sets a title and one ROI, draws a
 * log or linear frame and renders the plot. The tests inspect pixels inside the callback, then
 * check that the look and scale come back after success, failure and an exception.
 */
#include "report/hard_copy.h"

#include "acquisition/plot_frame.h"
#include "display/plot_renderer.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Everything the screen look consists of.
struct Look {
    // QImage::copy makes deep copies, so redrawing the state's bitmaps later cannot change this
    // snapshot.
    QImage plot, background, blankPlot, yAxis, xAxis, blankXAxis;
    ColorRef text, back;

    explicit Look(const AcquisitionState& s)
        : plot(s.Bitmaps.PlotBitmap.copy()), background(s.Bitmaps.PlotBackground.copy()),
          blankPlot(s.Bitmaps.BlankPlot.copy()), yAxis(s.Bitmaps.YAxisBitmap.copy()),
          xAxis(s.Bitmaps.XAxisBitmap.copy()), blankXAxis(s.Bitmaps.BlankXAxis.copy()), text(s.TextColor),
          back(s.BackColor)
    {
    }
    // The defaulted comparison checks each image and colour in turn, so a single changed pixel in
    // any bitmap fails it.
    bool operator==(const Look&) const = default;
};

// A measured-looking picture with the run figures, a title and an ROI.
void ShowSomething(AcquisitionState& s, bool log)
{
    // A flat 200 counts with a 380-count peak every 300 channels (150, 450, ...), which gives the
    // plot visible structure on both scales.
    for (int c = 0; c < 2048; ++c)
        s.McaSpectrum[size_t(c)] = 200 + (c % 300 == 150 ? 180 : 0);
    s.ShownName = QStringLiteral("MCA");
    s.RoiTable[0].On = 1;
    s.RoiTable[0].LowCh = 400;
    s.RoiTable[0].HighCh = 500;
    s.RoiTable[0].Color = std::int32_t(ColorRed);
    s.VfsIndex = 3;
    // Draws the frame for the chosen scale, then renders the plot into it, so the bitmaps hold a
    // full screen picture before printing.
    log ? DrawLogFrame(s, FrameSpectrum::With) : DrawLinearFrame(s, FrameSpectrum::With);
    RenderPlot(s);
}

}  // namespace

TEST(HardCopy, PrintsInPaperColours)
{
    AcquisitionState s;
    ShowSomething(s, true);
    bool printed = false;
    // The callback runs while paper colours are in place. Its return value becomes
    // PrintInPaperColours's result, as the second test checks.
    PrintInPaperColours(s, [&] {
        printed = true;
        EXPECT_EQ(ColorBlack, s.TextColor);
        EXPECT_EQ(ColorWhite, s.BackColor);
        EXPECT_EQ(QColor(Qt::white), s.Bitmaps.BlankPlot.pixelColor(100, 100));
        EXPECT_EQ(QColor(Qt::white), s.Bitmaps.PlotBitmap.pixelColor(300, 100)) << "the plot itself was redrawn";
        // Rows 0 and 1 of the x-axis bitmap are the rim, which turns white; row 2 starts the strip
        // that keeps its screen colour.
        for (int y : {0, 1})
            EXPECT_EQ(QColor(Qt::white), s.Bitmaps.XAxisBitmap.pixelColor(2, y)) << "rim row " << y;
        EXPECT_NE(QColor(Qt::white), s.Bitmaps.XAxisBitmap.pixelColor(2, 2)) << "the strip below the rim stays";
        int dark = 0;  // the unit word "sec.PT" in black on the white ground
        // Counts dark pixels in x 180..209, y 4..14 of the plot bitmap; more than five means the
        // word was drawn.
        for (int y = 4; y < 15; ++y)
            for (int x = 180; x < 210; ++x)
                dark += qGray(s.Bitmaps.PlotBitmap.pixel(x, y)) < 100;
        EXPECT_GT(dark, 5);
        return true;
    });
    EXPECT_TRUE(printed);
}

TEST(HardCopy, ScreenLookIsBackWhateverPrintingDid)
{
    // Threw checks that the screen look is restored even when the exception passes out of
    // PrintInPaperColours.
    enum class Outcome { Printed, Failed, Threw };
    for (bool log : {true, false})
        for (Outcome outcome : {Outcome::Printed, Outcome::Failed, Outcome::Threw}) {
            AcquisitionState s;
            ShowSomething(s, log);
            const Look before(s);
            auto print = [&] {
                if (outcome == Outcome::Threw)
                    throw std::runtime_error("printer gone");
                return outcome == Outcome::Printed;
            };
            bool result = false;
            if (outcome == Outcome::Threw)
                EXPECT_THROW(PrintInPaperColours(s, print), std::runtime_error);
            else
                result = PrintInPaperColours(s, print);
            EXPECT_EQ(outcome == Outcome::Printed, result);
            EXPECT_TRUE(before == Look(s)) << (log ? "log" : "linear") << ", outcome " << int(outcome);
            // The scale is checked too, so the paper redraw cannot leave the state switched
            // between log and linear.
            EXPECT_EQ(log ? 1 : 0, s.LogScale);
        }
}

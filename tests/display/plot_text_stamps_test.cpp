#include "acquisition/plot_frame.h"
#include "analysis/roi_record.h"
#include "display/plot_renderer.h"
#include "drawing/canvas.h"
#include "drawing/text_stamps.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

namespace {

// Renders the state twice: as the window does, with the texts kept from
// the redraws before, and from scratch with nothing kept, which draws every
// text with the painter. The two pictures must agree in every pixel.
void ExpectSameAsDrawnFromScratch(AcquisitionState& s, int frame)
{
    auto scratch = std::make_unique<AcquisitionState>(s);
    scratch->Bitmaps.PlotTexts.SetPainterOnly(true);
    RenderPlot(s);
    RenderPlot(*scratch);
    const QImage& kept = s.Bitmaps.PlotBitmap;
    const QImage& drawn = scratch->Bitmaps.PlotBitmap;
    ASSERT_EQ(kept.size(), drawn.size());
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x)
            if (kept.pixel(x, y) != drawn.pixel(x, y) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    EXPECT_EQ(differing, 0) << "frame " << frame << ", first at (" << firstX << ", " << firstY << ")";
}

void Spectrum4096(AcquisitionState& s, double scale)
{
    for (int c = 0; c < MaxChannels; ++c) {
        const double peak = 40000.0 * std::exp(-0.5 * std::pow((c - 1324) / 12.0, 2)) +
                            15000.0 * std::exp(-0.5 * std::pow((c - 2920) / 20.0, 2));
        s.McaSpectrum[size_t(c)] = std::int32_t(scale * (5000.0 * std::exp(-c / 900.0) + peak + (c * 7919) % 97));
    }
}

}  // namespace

// A measurement as the window shows it, frame after frame: counts and run
// figures growing, ROIs switched, the scale, the view and the title
// changed, snapshots and the activity table drawn over the trace, ROI peak
// labels moving over other texts. Whatever was kept from earlier frames,
// each picture is the one drawing from scratch gives.
TEST(PlotTextStamps, EveryFrameIsTheOneDrawnFromScratch)
{
    auto state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;
    s.ChannelCount = 4096;
    s.DisplayLowChannel = 0;
    s.DisplayHighChannel = 4095;
    for (int r = 0; r < 10; ++r) {
        RoiRecord& roi = s.RoiTable[size_t(r)];
        roi.Defined = roi.On = 1;
        roi.LowCh = 300 + 360 * r;
        roi.HighCh = roi.LowCh + 120;
        roi.Color = std::int32_t(MakeColorRef(255, 40 * r, 255 - 20 * r));
    }
    // An ROI over the big peak, whose label rises into the ROI list.
    s.RoiTable[0].LowCh = 1280;
    s.RoiTable[0].HighCh = 1360;
    s.Running = 1;

    const std::function<void(AcquisitionState&, int)> steps[] = {
        [](AcquisitionState& s, int f) { Spectrum4096(s, 0.01 * (f + 1)); },
        [](AcquisitionState& s, int f) {
            s.RealTime += 10 + f;
            s.LiveTime += 9;
            s.DeadTime = f % 3;
            s.CountRate = 1.5f + 0.01f * float(f);
        },
        [](AcquisitionState& s, int f) { s.RoiTable[3].On = f % 4 == 0 ? 0 : 1; },
        [](AcquisitionState& s, int f) {
            if (f % 5 == 4)
                s.LogScale ? DrawLinearFrame(s, FrameSpectrum::With) : DrawLogFrame(s, FrameSpectrum::With);
        },
        [](AcquisitionState& s, int f) {
            if (f == 7) {
                s.Mem1Header.SetHeaderReal(10000);
                s.RoiSums[0] = {62500, 50000};
                s.RoiSums[1] = {12100, 10000};
                s.RoiSums[2] = {4900, 4000};
                s.BqValid = 1;
            }
        },
        [](AcquisitionState& s, int f) {
            if (f == 10)
                s.McaSnapshot.TopY = s.PlotColumnY, s.McaSnapshot.BottomY = s.PlotColumnBottomY, s.OverlayMcaOn = 1;
        },
        [](AcquisitionState& s, int f) {
            if (f == 13) {
                s.DisplayLowChannel = 1200;
                s.DisplayHighChannel = 1455;
            } else if (f == 16) {
                s.DisplayLowChannel = 0;
                s.DisplayHighChannel = 4095;
            }
        },
        [](AcquisitionState& s, int f) {
            if (f == 18) {
                s.Running = 0;
                s.ShownName = QStringLiteral("sample.dat");
            }
        },
    };
    for (int frame = 0; frame < 24; ++frame) {
        for (const auto& step : steps)
            step(s, frame);
        ExpectSameAsDrawnFromScratch(s, frame);
    }
    // Figures that changed at every frame were not all kept.
    EXPECT_LT(s.Bitmaps.PlotTexts.Size(), 200);
}

// Running figures are laid out without the text shaper. Thousands of them,
// as the plot prints them and at random over a noisy background, half off
// the image's edges, must come out as the painter draws them; texts with
// other characters are left to the painter.
TEST(PlotTextStamps, FiguresLaidOutWithoutTheShaperAreWhatThePainterDraws)
{
    const std::shared_ptr<const FigureGlyphs> figures = FigureGlyphs::For(PlotFont());
    // The plot's font (DejaVu Sans, installed with the program) passes the
    // checks; were it refused, every figure would silently cost a shaping.
    ASSERT_NE(figures, nullptr);
    EXPECT_FALSE(figures->Covers(QStringLiteral("Cs-137")));
    EXPECT_FALSE(figures->Covers(QStringLiteral("1e+05")));
    EXPECT_TRUE(figures->Covers(QStringLiteral("  -1234.50")));

    std::mt19937 random(7);
    QImage painted(512, 312, QImage::Format_RGB32);
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            painted.setPixel(x, y, random() | 0xff000000u);
    QImage laid = painted;
    QPainter byPainter(&painted), byFigures(&laid);
    byPainter.setFont(PlotFont());
    byFigures.setFont(PlotFont());
    const char* formats[] = {"%12.1f", "%8.1f", "%8.2f", "%.0f", "%+.3f"};
    for (int i = 0; i < 4000; ++i) {
        const double value = std::ldexp(double(random()) - 2147483648.0, int(random() % 40) - 30);
        const QString text = QString::asprintf(formats[i % 5], value);
        ASSERT_TRUE(figures->Covers(text)) << text.toStdString();
        const int x = int(random() % 560) - 40, y = int(random() % 340) - 14;
        const QColor color = QColor::fromRgb(random() | 0xff000000u);
        byPainter.setPen(color);
        byFigures.setPen(color);
        TextOutRightAligned(byPainter, x, y, text);
        figures->Draw(byFigures, x - figures->Width(text), y, text);
    }
    byPainter.end();
    byFigures.end();
    EXPECT_TRUE(painted == laid);
}

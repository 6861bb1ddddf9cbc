#include "acquisition/plot_frame.h"
#include "analysis/roi_record.h"
#include "app/acquisition_state.h"
#include "display/plot_renderer.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// Renders the state twice: as the window does, with the texts kept from
// the redraws before, and from scratch with nothing kept, which draws every
// text with the painter. The two pictures must agree in every pixel.
void ExpectSameAsDrawnFromScratch(AcquisitionState& s, int frame)
{
    auto scratch = std::make_unique<AcquisitionState>(s);
    scratch->Bitmaps.PlotTexts.Clear();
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

/*
 * Computes window changes for expand, compress and line scrolling, together with the auto full
 * scale and the read-outs. The window rules take a window and the channel count n and return a new
 * window. Their widths are tied to the plot width W: c = span / W whole channels per column, or k
 * columns per channel when the window is narrower than the plot.
 */
#include "display/view_window.h"

#include "app/acquisition_state.h"

#include <algorithm>

namespace {

constexpr int W = OffscreenBitmaps::PlotWidth;
constexpr int MaxColumnsPerChannel = 64;

}  // namespace

int AutoFullScaleIndex(std::int32_t peakCount)
{
    int index = VfsIndexMax + 1;
    for (int i = VfsIndexMin; i <= VfsIndexMax; ++i)
        if (FullScaleCounts[size_t(i)] > peakCount) {
            index = i;
            break;
        }
    return std::min(index, 20);
}

std::int32_t PeakInWindow(const AcquisitionState& state)
{
    const int from = std::max(state.DisplayLowChannel, 0);
    const int to = std::min(state.DisplayHighChannel, MaxChannels);
    std::int32_t peak = 0;
    for (int ch = from; ch < to; ++ch)
        peak = std::max(peak, state.McaSpectrum[size_t(ch)]);
    return peak;
}

ChannelWindow ExpandedWindow(ChannelWindow w, int n)
{
    const int span = w.High - w.Low + 1;
    if (span <= 0)
        return w;
    // c is 0 when the window is narrower than the plot.
    const int c = span / W;
    if (c == 0) {
        // k is twice the current columns per channel. Taking W as 512 with a span of 128, k = 8
        // and h = 32, giving a 64-channel window around the cursor.
        const int k = 2 * (W / span);
        // Beyond 64 columns per channel the window stays as it is.
        if (k > MaxColumnsPerChannel)
            return w;
        const int h = (W / k) / 2;
        w.Low = w.Cursor - h;
        w.High = w.Cursor + h - 1;
        if (w.Low < 0)
            w.Low = 0;  // the window gets narrower rather than leaving the spectrum
        if (w.High >= n) {
            w.High = n - 1;
            w.Low = n - W / k;
        }
    } else if (c == 1) {
        // At one channel per column the window halves to W/2 channels, starting a quarter plot
        // left of the cursor.
        w.Low = std::max(w.Cursor - W / 4, 0);
        w.High = w.Low + W / 2 - 1;
        if (w.High >= n) {
            w.High = n - 1;
            w.Low = n - W / 2;
        }
    } else {
        // From two channels per column, the width becomes W·(c/2); c = 5 gives two plot widths.
        const int m = c / 2;
        w.Low = std::max(w.Cursor - (W * m) / 2, 0);
        w.High = w.Low + W * m - 1;
        if (w.High >= n) {
            w.High = n - 1;
            w.Low = n - W * m;
        }
    }
    // The cursor moves to the window's middle when the clamping left it outside.
    if (w.Cursor < w.Low || w.Cursor > w.High)
        w.Cursor = w.Low + (w.High - w.Low + 1) / 2;
    return w;
}

ChannelWindow CompressedWindow(ChannelWindow w, int n)
{
    const int span = w.High - w.Low + 1;
    if (span <= 0)
        return w;
    const int c = span / W;
    const int cmax = n / W;
    // With fewer channels than plot columns the coarsest setting is the
    // whole spectrum, not a window a plot wide.
    if (c >= cmax && span >= n)
        return w;
    int channels;  // the new window's width
    if (c == 0) {
        // A window between half a plot and a plot wide has no halved
        // column width; it becomes one channel per column.
        const int k = std::max((W / span) / 2, 1);
        channels = W / k;
    } else {
        // Otherwise the channels per column double, so the window grows to 2c plot widths.
        channels = W * 2 * c;
    }
    w.Low = std::max(w.Cursor - channels / 2, 0);
    w.High = w.Low + channels - 1;
    if (w.High > n - 1) {
        w.High = n - 1;
        // Shifting left at the top end stops at channel 0.
        w.Low = std::max(n - channels, 0);
    }
    return w;
}

ChannelWindow ScrolledWindow(ChannelWindow w, int n, ScrollCode code, int& scrollPos)
{
    constexpr int Step = 10;
    if (code == ScrollCode::LineLeft) {
        scrollPos -= Step;
        // A step that would leave the spectrum keeps the window, but scrollPos still moves.
        if (w.Low >= Step) {
            w.Low -= Step;
            w.High -= Step;
            w.Cursor -= Step;
        }
    } else if (code == ScrollCode::LineRight) {
        scrollPos += Step;
        if (w.High + Step < n) {
            w.Low += Step;
            w.High += Step;
            w.Cursor += Step;
        }
    }
    return w;
}

void ShowWindowReadouts(AcquisitionState& s)
{
    Readouts& r = s.Readouts;
    r.Label1 = QStringLiteral("%1ch").arg(s.DisplayLowChannel);
    r.Label2 = QStringLiteral("%1ch").arg(s.DisplayHighChannel);
    r.Label3 = QString::number(s.CursorChannel);
    const bool inside = s.CursorChannel >= 0 && s.CursorChannel < MaxChannels;
    // A cursor outside the array shows 0.
    r.Label7 = QString::number(inside ? s.McaSpectrum[size_t(s.CursorChannel)] : 0);
}

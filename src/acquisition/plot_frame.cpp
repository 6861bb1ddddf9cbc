/*
 * Draws the plot's frame. The vertical scale strip gets six log decades (e0..e5) or five linear
 * divisions, each with minor ticks. The plot background gets dark-red grid lines and the status
 * panel's labels. The channel strip gets ticks spaced by the shown span. DrawFrame runs in this
 * order: LogScale is set, then the channel axis and the scale strip are drawn. After that, for
 * FrameSpectrum::With, the background is rebuilt, PlotBitmap becomes a copy of it, and the quick
 * preview puts dots on it and rewrites PlotColumnY.
 */
#include "acquisition/plot_frame.h"

#include "drawing/canvas.h"
#include "state/acquisition_state.h"

#include <algorithm>
#include <cmath>

namespace frame {

int LogDecadeLineY(int decade)
{
    // With ScaleH 317 and 52 rows per decade, decade 0 sits at row 316, decade 5 at 56 and the
    // closing decade 6 at 4.
    return ScaleH - (decade * DecadeHeight + 1);
}

int LogMinorTickY(int decade, int j)
{
    // Example: j = 2 gives log10(2) × 52 = 15.65, rounded to 16, so the tick in decade 0 is at row
    // 300; j = 9 gives 50, so row 266.
    return LogDecadeLineY(decade) - RoundHalfUp(std::log10(double(j)) * DecadeHeight);
}

int LogDecadeLabelY(int decade)
{
    // Each label sits 13 rows above the last minor tick of the decade below.
    const int lastTickOffset = decade == 0 ? 0 : ScaleH - LogMinorTickY(decade - 1, 9);
    // Decade 0 gets row 304. For decade 1, the j = 9 tick of decade 0 is at 266, giving an offset
    // of 51 and a label at 253.
    return ScaleH - 13 - lastTickOffset;
}

int LinearDivisionLineY(int division)
{
    return ScaleH - (division * DivisionHeight + 1);
}

int LinearMinorTickY(int division, int j)
{
    // Minor ticks fall every 6.2 rows, rounded; for example, j = 5 in division 0 lands at 316 − 31
    // = 285.
    return LinearDivisionLineY(division) - RoundHalfUp(j * DivisionHeight * 0.1);
}

int LogCountY(std::int32_t counts)
{
    // The int cast truncates. 1000 counts gives 3 × 52 = 156, so row 156; one count or fewer gives
    // PlotH, which is then clamped to 311.
    const int y = counts >= 1 ? PlotH - int(std::log10(double(counts)) * DecadeHeight) : PlotH;
    return y >= PlotH ? PlotH - 1 : y;
}

int LinearCountY(std::int32_t counts, std::int32_t fullScale)
{
    // The product is taken in 64 bits, so any int32 count times 312 fits. A count equal to
    // fullScale reaches row 0; zero or negative counts give PlotH or more and clamp to 311.
    const std::int64_t y = PlotH - std::int64_t(counts) * PlotH / fullScale;
    return y >= PlotH ? PlotH - 1 : int(std::max<std::int64_t>(y, INT32_MIN));
}

ChannelTicks ChannelAxisTicks(int lowChannel, int highChannel)
{
    ChannelTicks ticks;
    const int span = highChannel - lowChannel;
    // A span under 10 channels yields no ticks, and step stays 0.
    if (span < 10)
        return ticks;
    // The step is 10 below a 260-channel span, 50 below 550, 100 below 1100, and 200 otherwise.
    // Example: channels 0..2047 give a span of 2047, so step 200 and 10 major ticks.
    int step = 10, count = span / 10;
    if (span / 10 >= 26) {
        step = 50;
        count = span / 50;
        if (span / 50 > 10) {
            step = 100;
            count = span / 100;
            if (span / 100 > 10) {
                step = 200;
                count = span / 200;
            }
        }
    }
    ticks.step = step;
    const int offset = lowChannel % step;
    for (int i = 0; i < count; ++i) {
        const int x = int(std::int64_t(step * i + offset) * PlotW / span);
        ticks.major.push_back(x);
        if (step > 10)
            for (int k = 1; k <= 9; ++k)
                ticks.minor.push_back(x + RoundHalfUp(double(std::int64_t(step) * k * PlotW / span) * 0.1));
    }
    return ticks;
}

}  // namespace frame

namespace {

using namespace frame;

enum class Scale { Log, Linear };

void DrawScaleStrip(AcquisitionState& s, Scale scale)
{
    QImage& strip = s.Bitmaps.YAxisBitmap;
    // Starting from a fresh copy of the blank strip keeps the other scale's lines from remaining
    // after a switch.
    strip = s.Bitmaps.BlankYAxis.copy();
    const QColor black = Qt::black;
    const int w = strip.width();
    if (scale == Scale::Log) {
        QPainter painter(&strip);
        painter.setFont(PlotFont());
        painter.setPen(black);
        for (int d = 0; d <= 5; ++d) {
            HorizontalLine(strip, 0, w, LogDecadeLineY(d), black);
            TextOut(painter, 1, LogDecadeLabelY(d), QStringLiteral("e%1").arg(d));
            for (int j = 2; j <= 9; ++j)
                HorizontalLine(strip, 4, 15, LogMinorTickY(d, j), black);
        }
        HorizontalLine(strip, 0, w, ScaleH - 6 * DecadeHeight, black);
    } else {
        for (int k = 0; k <= 4; ++k) {
            HorizontalLine(strip, 0, w, LinearDivisionLineY(k), black);
            for (int j = 1; j <= 9; ++j)
                HorizontalLine(strip, 4, 15, LinearMinorTickY(k, j), black);
        }
        HorizontalLine(strip, 0, w, ScaleH - 5 * DivisionHeight, black);
    }
}

void DrawGridAndLabels(AcquisitionState& s, Scale scale)
{
    QImage& background = s.Bitmaps.PlotBackground;
    background = s.Bitmaps.BlankPlot.copy();
    const QColor grid = ToQColor(ColorDarkRed);
    const int w = background.width(), h = background.height();
    if (scale == Scale::Log)
        for (int k = 0; k <= 6; ++k)
            HorizontalLine(background, 0, w, h - k * DecadeHeight - 1, grid);
    else
        for (int k = 0; k <= 5; ++k)
            HorizontalLine(background, 0, w, h - k * DivisionHeight - 1, grid);

    QPainter painter(&background);
    painter.setFont(PlotFont());
    painter.setPen(ToQColor(s.TextColor));
    for (const PanelField& field : PanelFields)
        TextOut(painter, field.LabelX, field.LabelY, QString::fromLatin1(field.Label));
    TextOut(painter, VfsLabelX, VfsLabelY, QStringLiteral("VFS"));
    if (scale == Scale::Log)
        TextOut(painter, ScaleLabelX, ScaleLabelY, QStringLiteral("Log"));
}

// Every channel of the shown spectrum becomes one dot in its column; the
// column remembers its highest dot. Below 512 channels a column would hold
// less than one channel, and nothing is previewed.
template <typename RowOf>
void DrawQuickSpectrum(AcquisitionState& s, QColor color, RowOf rowOf)
{
    QImage& plot = s.Bitmaps.PlotBitmap;
    const int w = plot.width();
    // With a 512-column plot, 4096 channels give 8 per column and 2048 give 4. The index
    // x·perColumn+i stays below the clamped channel count.
    const int perColumn = std::clamp(s.ChannelCount, 0, MaxChannels) / w;
    if (perColumn == 0)
        return;
    for (int x = 0; x < w; ++x) {
        // Smaller rows are higher on the plot, so the minimum over the column's dots is its
        // highest dot. PlotH stands for a column without any dot.
        int top = PlotH;
        for (int i = 0; i < perColumn; ++i) {
            const int y = rowOf(s.McaSpectrum[size_t(x * perColumn + i)]);
            PutPixel(plot, x, y, color);
            top = std::min(top, y);
        }
        s.PlotColumnY[size_t(x)] = top;
    }
}

void DrawFrame(AcquisitionState& s, Scale scale, FrameSpectrum spectrum)
{
    s.LogScale = scale == Scale::Log ? 1 : 0;
    DrawChannelAxis(s);
    DrawScaleStrip(s, scale);
    // LogScale and both axis strips are already updated here. PlotBackground, PlotBitmap and
    // PlotColumnY keep what an earlier call left in them.
    if (spectrum == FrameSpectrum::Without)
        return;
    DrawGridAndLabels(s, scale);
    s.Bitmaps.PlotBitmap = s.Bitmaps.PlotBackground.copy();
    if (scale == Scale::Log) {
        DrawQuickSpectrum(s, ToQColor(ColorGreen), LogCountY);
    } else {
        // VfsIndex is clamped so that the FullScaleCounts lookup stays within the table.
        const std::int32_t fullScale = FullScaleCounts[size_t(std::clamp(s.VfsIndex, VfsIndexMin, VfsIndexMax))];
        DrawQuickSpectrum(s, ToQColor(s.SpectrumColor),
                          [fullScale](std::int32_t v) { return LinearCountY(v, fullScale); });
    }
}

}  // namespace

void DrawLogFrame(AcquisitionState& state, FrameSpectrum spectrum)
{
    DrawFrame(state, Scale::Log, spectrum);
}

void DrawLinearFrame(AcquisitionState& state, FrameSpectrum spectrum)
{
    DrawFrame(state, Scale::Linear, spectrum);
}

void DrawChannelAxis(AcquisitionState& state)
{
    QImage& strip = state.Bitmaps.XAxisBitmap;
    strip = state.Bitmaps.BlankXAxis.copy();
    const ChannelTicks ticks = ChannelAxisTicks(state.DisplayLowChannel, state.DisplayHighChannel);
    for (int x : ticks.major)
        VerticalLine(strip, x, 0, 18, Qt::black);
    for (int x : ticks.minor)
        VerticalLine(strip, x, 0, 10, Qt::black);
}

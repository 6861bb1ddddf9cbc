#include "display/plot_columns.h"

#include "acquisition/plot_frame.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::int64_t ColumnMapping::ColumnOf(std::int64_t channel) const
{
    const std::int64_t offset = channel - LowChannel;
    return Expanded() ? offset * ColumnsPerChannel : offset / ChannelsPerColumn;
}

ColumnMapping MapColumns(std::int32_t lowChannel, std::int32_t highChannel, int width)
{
    // An empty or reversed window would divide by zero below; show one channel.
    const std::int64_t span = std::max<std::int64_t>(std::int64_t(highChannel) - lowChannel + 1, 1);
    ColumnMapping mapping;
    mapping.LowChannel = lowChannel;
    mapping.ChannelsPerColumn = std::int32_t(span / width);
    if (mapping.Expanded())
        mapping.ColumnsPerChannel = std::int32_t(width / span);
    return mapping;
}

CountScale ScaleOf(const AcquisitionState& state)
{
    return {state.LogScale != 0, FullScaleCounts[size_t(std::clamp(state.VfsIndex, VfsIndexMin, VfsIndexMax))]};
}

namespace {

int LogHeightOf(std::int64_t counts)
{
    return int(std::log10(double(counts)) * frame::DecadeHeight);
}

// trunc(log10(v) x DecadeHeight) for v >= 2. The redraw needs it twice per
// column ten times a second, so the log is taken once per step of the scale
// instead: entry h - 1 holds the smallest count whose height reaches h.
int LogHeightAtLeastTwo(std::int32_t counts)
{
    static const std::vector<std::int32_t> firstCountOfHeight = [] {
        std::vector<std::int32_t> table;
        const int highest = LogHeightOf(INT32_MAX);
        for (int h = 1; h <= highest; ++h) {
            std::int64_t v = std::max<std::int64_t>(
                2, std::int64_t(std::ceil(std::pow(10.0, double(h) / frame::DecadeHeight))));
            while (v > 2 && LogHeightOf(v - 1) >= h)
                --v;
            while (LogHeightOf(v) < h)
                ++v;
            table.push_back(std::int32_t(v));
        }
        return table;
    }();
    return int(std::upper_bound(firstCountOfHeight.begin(), firstCountOfHeight.end(), counts) -
               firstCountOfHeight.begin());
}

int LogScaleHeight(std::int32_t counts)
{
    if (counts >= 2)
        return LogHeightAtLeastTwo(counts);
    if (counts == 0)
        return 0;
    // One count, or a negative value left by a background subtraction: half
    // the height of two counts, so it stays distinct from an empty channel.
    return LogHeightOf(2) / 2;
}

}  // namespace

int CountRow(std::int32_t counts, const CountScale& scale)
{
    if (!scale.Log)
        return std::max(frame::LinearCountY(counts, scale.FullScale), TopRowLimit);
    const int row = frame::PlotH - LogScaleHeight(counts);
    return std::min(row, frame::PlotH - 1);
}

void ComputePlotColumns(const Spectrum& spectrum, const ColumnMapping& m, const CountScale& scale, int width,
                        ColumnRows& top, ColumnRows& bottom)
{
    width = std::clamp(width, 0, MaxChannels);
    for (int x = 0; x < width; ++x) {
        if (m.Expanded()) {
            const std::int64_t channel = std::int64_t(m.LowChannel) + x / m.ColumnsPerChannel;
            const int row = CountRow(ChannelContent(spectrum, channel), scale);
            top[size_t(x)] = bottom[size_t(x)] = row;
            continue;
        }
        // Largest and smallest content of the column's channels, from the
        // start values 0 and 16000000; ties take the later channel.
        std::int32_t largest = 0, smallest = 16000000;
        auto take = [&](std::int32_t v) {
            if (v >= largest)
                largest = v;
            if (v <= smallest)
                smallest = v;
        };
        const std::int64_t first = std::int64_t(m.LowChannel) + std::int64_t(x) * m.ChannelsPerColumn;
        const std::int64_t end = first + m.ChannelsPerColumn;
        // Only channels inside the array are visited; any outside count as 0.
        if (first < 0 || end > MaxChannels)
            take(0);
        for (std::int64_t c = std::max<std::int64_t>(first, 0); c < std::min<std::int64_t>(end, MaxChannels); ++c)
            take(spectrum[size_t(c)]);
        top[size_t(x)] = CountRow(largest, scale);
        bottom[size_t(x)] = CountRow(smallest, scale);
    }
}

std::optional<ColumnSpan> RoiShadeColumns(const ColumnMapping& m, std::int32_t lowCh, std::int32_t highCh, int width)
{
    const std::int64_t end = m.ColumnOf(highCh);
    if (end < 1 || end >= width)
        return std::nullopt;
    // A start far beyond the plot (a reversed ROI) stays far beyond it,
    // within int range.
    constexpr std::int64_t farColumn = std::int64_t(1) << 24;
    const std::int64_t first = std::clamp<std::int64_t>(m.ColumnOf(lowCh), 0, farColumn);
    return ColumnSpan{int(first), int(end)};
}

std::optional<MarkerPlace> CursorMarker(const ColumnMapping& m, std::int32_t cursorChannel, int width)
{
    const std::int64_t x = m.ColumnOf(cursorChannel);
    if (x <= 0 || x >= width)
        return std::nullopt;
    // Expanded, the marker stands in the middle of the channel's columns.
    const int at = int(x) + (m.Expanded() ? m.ColumnsPerChannel / 2 : 0);
    return MarkerPlace{at, int(x)};
}

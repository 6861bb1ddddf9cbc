#include "activity/activity_chain.h"

#include "analysis/roi_sums.h"

#include <algorithm>
#include <array>

namespace {

// The three counts beside a window, nearest first. Channels beyond the
// spectrum in use are taken from its nearest end, so a window at the edge
// still gets a level from real counts.
std::array<std::int32_t, 3> SideOf(const Spectrum& s, int channels, std::int64_t first, int step)
{
    std::array<std::int32_t, 3> counts{};
    for (int k = 0; k < 3; ++k)
        counts[size_t(k)] = s[size_t(std::clamp<std::int64_t>(first + step * k, 0, channels - 1))];
    return counts;
}

}  // namespace

void Recalculate(AcquisitionState& state)
{
    // An empty or switched-off "Cs-All" window has no background share and
    // keeps the first factor set.
    state.AltFactors = FactorSetFor(state.RoiTable[1].GrossCounts, state.RoiTable[1].NetCounts);

    for (int r = 0; r < RoiCount; ++r) {
        const RoiRecord& roi = state.RoiTable[size_t(r)];
        state.ShownHeader.SetRoiLow(r, std::int16_t(roi.LowCh));
        state.ShownHeader.SetRoiHigh(r, std::int16_t(roi.HighCh));
        state.ShownHeader.SetRoiColor(r, std::int16_t(roi.Color));
    }

    const int channels = std::clamp(state.ChannelCount, 1, MaxChannels);
    for (int r : {1, 2, 0}) {
        const RoiRecord& roi = state.RoiTable[size_t(r)];
        const std::int64_t low = roi.LowCh, high = roi.HighCh;
        WindowTotals t = AccumulateWindow(state.Mem1Spectrum, state.McaSpectrum, low, high);
        if (state.AltFactors == 1) {
            // The trapezoid the ROI read-out takes off, in its precision, so
            // the net kept here is the one the plot shows for this window.
            const SideCounts sides{SideOf(state.McaSpectrum, channels, low - 1, -1),
                                   SideOf(state.McaSpectrum, channels, high + 1, +1)};
            t.Net = t.Net - TrapezoidBackground(sides, roi.LowCh, roi.HighCh);
        }
        state.RoiSums[size_t(r)] = {TruncateToCount(t.Sample), TruncateToCount(t.Net)};
    }
}

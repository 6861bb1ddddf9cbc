#include "activity/activity_calculation.h"

#include "analysis/roi_sums.h"

#include <algorithm>
#include <array>

namespace {

constexpr double BackgroundShareLimit = 0.35;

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
    state.AltFactors = 0;
    // An empty or switched-off "Cs-All" window has no background share and
    // keeps the first factor set.
    const RoiRecord& csAll = state.RoiTable[1];
    if (csAll.GrossCounts != 0) {
        const float d = float(std::int64_t(csAll.GrossCounts) - csAll.NetCounts);
        // In double precision a share of exactly 0.35 equals the limit and
        // keeps the first set.
        if (double(d) / csAll.GrossCounts > BackgroundShareLimit)
            state.AltFactors = 1;
    }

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
        float gross = 0, net = 0;
        // Channels outside the arrays add nothing, so only those inside are walked.
        for (std::int64_t c = std::max<std::int64_t>(low, 0); c <= std::min<std::int64_t>(high, MaxChannels - 1); ++c) {
            gross = float((long double)gross + state.Mem1Spectrum[size_t(c)]);
            net = float((long double)net + state.McaSpectrum[size_t(c)]);
        }
        if (state.AltFactors == 1) {
            // The trapezoid the ROI read-out takes off, in its precision, so
            // the net kept here is the one the plot shows for this window.
            const SideCounts sides{SideOf(state.McaSpectrum, channels, low - 1, -1),
                                   SideOf(state.McaSpectrum, channels, high + 1, +1)};
            net = net - TrapezoidBackground(sides, roi.LowCh, roi.HighCh);
        }
        state.RoiSums[size_t(r)] = {TruncateToCount(gross), TruncateToCount(net)};
    }
}

#include "activity/spectrum_operations.h"

#include "analysis/roi_sums.h"
#include "display/spectrum_memories.h"

#include <algorithm>

namespace {

int ChannelsInUse(const AcquisitionState& state)
{
    return std::clamp(state.ChannelCount, 0, MaxChannels);
}

}  // namespace

Spectrum* MemoryCounts(AcquisitionState& state, SpectrumSource source)
{
    return source == SpectrumSource::Mca ? nullptr : &Memory(state, source).Counts;
}

void CompressChannels(AcquisitionState& state, Spectrum* memory)
{
    const int n = ChannelsInUse(state);
    const int h = n / 2;  // an odd count drops its last channel
    Spectrum& s = state.McaSpectrum;
    // Ascending order reads every pair before anything overwrites it.
    for (int j = 0; j < h; ++j)
        s[size_t(j)] = SaturateToCount(std::int64_t(s[size_t(2 * j)]) + s[size_t(2 * j + 1)]);
    std::fill(s.begin() + h, s.begin() + n, 0);
    // Channels 0..9 of the memory keep their earlier content.
    if (memory)
        for (int j = 10; j < n; ++j)
            (*memory)[size_t(j)] = s[size_t(j)];
}

bool SubtractBackground(AcquisitionState& state)
{
    const std::int32_t backgroundReal = state.Mem2Header.HeaderReal();
    if (backgroundReal <= 0) {
        state.Readouts.Edit1 = QString::fromLatin1(BackgroundRealTimeMessage);
        return false;
    }
    const float k = float((long double)state.Mem1Header.HeaderReal() / backgroundReal);
    const int n = ChannelsInUse(state);
    for (int i = 0; i < n; ++i) {
        const long double scaled = (long double)state.Mem2Spectrum[size_t(i)] * k;
        const std::int32_t s = SaturateToCount(std::int64_t(std::clamp<long double>(scaled, -4e18L, 4e18L)));
        state.Mem3Spectrum[size_t(i)] = SaturateToCount(std::int64_t(state.Mem1Spectrum[size_t(i)]) - s);
        state.Mem2Spectrum[size_t(i)] = s;
    }
    state.Mem3Header = state.ShownHeader;
    ShowMemory(state, SpectrumSource::Mem3);
    return true;
}

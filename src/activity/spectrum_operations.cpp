#include "activity/spectrum_operations.h"

#include "analysis/smoothing.h"
#include "files/header_takeover.h"

#include <algorithm>
#include <limits>

namespace {

std::int32_t ToCount(std::int64_t v)
{
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max()));
}

int ChannelsInUse(const AcquisitionState& state)
{
    return std::clamp(state.ChannelCount, 0, MaxChannels);
}

}  // namespace

void SelectMemory(AcquisitionState& state, MemSource memory)
{
    state.Readouts.CheckedMemory = memory;
    const Spectrum* counts = nullptr;
    const SpectrumHeader* header = nullptr;
    const QString* name = nullptr;
    switch (memory) {
    case MemSource::Mem1:
        counts = &state.Mem1Spectrum, header = &state.Mem1Header, name = &state.Mem1Name;
        break;
    case MemSource::Mem2:
        counts = &state.Mem2Spectrum, header = &state.Mem2Header, name = &state.Mem2Name;
        break;
    case MemSource::Mem3:
        counts = &state.Mem3Spectrum, header = &state.Mem3Header, name = &state.Mem3Name;
        break;
    case MemSource::Mca:
        return;
    }
    state.ShownName = *name;
    state.ShownHeader = *header;
    state.ChannelCount = state.ShownHeader.HeaderChannels();
    std::copy_n(counts->begin(), ChannelsInUse(state), state.McaSpectrum.begin());
    TakeOverHeader(state.ShownHeader, state);
}

void CompressChannels(AcquisitionState& state)
{
    const int n = ChannelsInUse(state);
    const int h = n / 2;  // an odd count drops its last channel
    Spectrum& s = state.McaSpectrum;
    // Ascending order reads every pair before anything overwrites it.
    for (int j = 0; j < h; ++j)
        s[size_t(j)] = ToCount(std::int64_t(s[size_t(2 * j)]) + s[size_t(2 * j + 1)]);
    std::fill(s.begin() + h, s.begin() + n, 0);
    // Channels 0..9 of the memory keep their earlier content.
    if (Spectrum* memory = CheckedMemorySpectrum(state))
        for (int j = 10; j < n; ++j)
            (*memory)[size_t(j)] = s[size_t(j)];
}

bool SubtractBackground(AcquisitionState& state)
{
    const std::int32_t backgroundReal = state.Mem2Header.HeaderReal();
    if (backgroundReal <= 0) {
        state.Readouts.Edit1 = QStringLiteral("Error ! BG Real Time");
        return false;
    }
    const float k = float((long double)state.Mem1Header.HeaderReal() / backgroundReal);
    const int n = ChannelsInUse(state);
    for (int i = 0; i < n; ++i) {
        const long double scaled = (long double)state.Mem2Spectrum[size_t(i)] * k;
        const std::int32_t s = ToCount(std::int64_t(std::clamp<long double>(scaled, -4e18L, 4e18L)));
        state.Mem3Spectrum[size_t(i)] = ToCount(std::int64_t(state.Mem1Spectrum[size_t(i)]) - s);
        state.Mem2Spectrum[size_t(i)] = s;
    }
    state.Mem3Header = state.ShownHeader;
    SelectMemory(state, MemSource::Mem3);
    return true;
}

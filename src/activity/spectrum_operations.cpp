/*
 * Applies pair compression and background subtraction to the acquisition state: CompressChannels
 * works on McaSpectrum and mirrors part of it into a memory, and SubtractBackground builds Mem3
 * from Mem1 and Mem2 and shows it.
 */
#include "activity/spectrum_operations.h"

#include "activity/spectrum_arithmetic.h"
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
    // The analyser's spectrum is compressed before the copy, so the memory receives compressed
    // counts, its zeroed upper half included.
    CompressPairs(state.McaSpectrum, n);
    // Channels 0..9 of the memory keep their earlier content.
    if (memory)
        for (int j = 10; j < n; ++j)
            (*memory)[size_t(j)] = state.McaSpectrum[size_t(j)];
}

bool SubtractBackground(AcquisitionState& state)
{
    const std::int32_t backgroundReal = state.Mem2Header.HeaderReal();
    // Checked before anything is written, because SubtractScaledBackground overwrites Mem2 with
    // its scaled counts.
    if (backgroundReal <= 0) {
        state.Readouts.Edit1 = QString::fromLatin1(BackgroundRealTimeMessage);
        return false;
    }
    SubtractScaledBackground(state.Mem1Spectrum, state.Mem2Spectrum, state.Mem3Spectrum, ChannelsInUse(state),
                             BackgroundScale(state.Mem1Header.HeaderReal(), backgroundReal));
    // Mem3 takes the shown header, not Mem1's.
    state.Mem3Header = state.ShownHeader;
    ShowMemory(state, SpectrumSource::Mem3);
    return true;
}

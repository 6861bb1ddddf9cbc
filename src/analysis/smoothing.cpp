/*
 * Runs the smoothing and the peak-find copy of the "Calic" menu on the shared acquisition state.
 */
#include "analysis/smoothing.h"

#include <algorithm>

void DataSmooth(AcquisitionState& state, Spectrum* memory)
{
    const ChannelRange range = SmoothChannels(state.McaSpectrum, state.SmoothBuffer, state.ChannelCount);
    // Only the channels the smoothing wrote are copied, so the memory's first ten and last five
    // channels keep their own content.
    if (memory)
        for (int i = range.First; i <= range.Last; ++i)
            (*memory)[size_t(i)] = state.McaSpectrum[size_t(i)];
}

void PeakFindCopy(AcquisitionState& state)
{
    std::copy_n(state.McaSpectrum.begin(), 1024, state.Mem2Spectrum.begin() + 26);
}

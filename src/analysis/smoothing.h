#pragma once

#include "state/acquisition_state.h"

// "Data Smooth" and "Peak Find" of the "Calic" menu, on the shown spectrum.

// The channels a smoothing may change: 10 .. channels - 6. The first ten
// and the last five are left as they are.
inline constexpr int SmoothFirstChannel = 10;
inline constexpr int SmoothTailChannels = 5;

// One smoothing of the first `channels` channels of `s`: isolated spikes are
// levelled with a neighbour, then a 1-2-1 filter is applied. `buffer` takes
// the intermediate values. Returns the channel range it wrote (empty when
// there are too few channels), so a caller can copy it elsewhere.
struct ChannelRange {
    int First = 0;
    int Last = -1;  // inclusive
};
ChannelRange SmoothChannels(Spectrum& s, Spectrum& buffer, int channels);

// Smooths McaSpectrum once and writes the smoothed channels into `memory`
// as well: the memory whose button is checked, none while "MCA" is, so
// the memory keeps the smoothed data. The caller redraws.
void DataSmooth(AcquisitionState& state, Spectrum* memory);

// Copies channels 0..1023 of the shown spectrum into Mem2 at 26..1049.
// Nothing else changes and nothing is redrawn.
void PeakFindCopy(AcquisitionState& state);

#pragma once

#include "state/spectrum.h"

// The smoothing of "Data Smooth" and of the activity calculation, over
// plain counts.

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

#pragma once

#include "state/spectrum.h"

#include <vector>

// Moving a spectrum to another gain. A channel's counts are taken as
// spread evenly over its width; channel j, [j, j + 1), goes to
// [j f, (j + 1) f) and its counts are split between the channels that
// range overlaps in proportion to the overlap. The zero of the energy
// scale stays at the lower edge of channel 0, as the analyser's own is.
//
// `factor` is the new gain over the old: a peak at x moves to x * factor.
// What would land beyond the last channel is dropped; everything else is
// kept, so a spectrum whose counts stay in range keeps its total.

std::vector<double> RebinToGain(const std::vector<double>& counts, double factor);

// The same over whole counts of the first `channels` channels: the split
// counts are rounded by their running sum, so each channel is within one
// count of its proportional share and the total kept is the rounded total.
Spectrum RebinToGain(const Spectrum& counts, int channels, double factor);

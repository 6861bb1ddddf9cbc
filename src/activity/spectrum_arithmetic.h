#pragma once

#include "state/spectrum.h"

#include <cstdint>

// The steps "DataComp" and "BGSubtruct" take on plain counts, shared by the
// menu's operations and the activity calculation.

// Adds neighbouring channel pairs of the first `channels` channels into
// their lower half and zeroes the upper half; an odd count drops its last
// channel.
void CompressPairs(Spectrum& counts, int channels);

// The background's scale to the sample's measuring time: the ratio of the
// two real times, rounded to single precision. The background's time must
// be positive.
float BackgroundScale(std::int32_t sampleRealTenths, std::int32_t backgroundRealTenths);

// Over the first `channels` channels: the background scaled by `scale`
// (each count truncated toward zero) replaces the background, and the
// sample less it goes into `net`.
void SubtractScaledBackground(const Spectrum& sample, Spectrum& background, Spectrum& net, int channels, float scale);

#pragma once

#include "state/dat_header.h"

#include <cmath>
#include <cstdint>

// A header as a count of `real` tenths of a second leaves it: the channels,
// the preset and real time, a live time 10 s shorter, no calibration.
inline SpectrumHeader HeaderWith(std::int16_t channels, std::int32_t real)
{
    SpectrumHeader h;
    h.SetHeaderChannels(channels);
    h.SetHeaderReal(real);
    h.SetHeaderLive(real - 100);
    h.SetHeaderPreset(real);
    h.SetCalibMarker(1.0f);
    return h;
}

// A header that says only the channels and a real time of `seconds`, as
// the statistics tests' drawn spectra need.
inline SpectrumHeader CountedFor(std::int16_t channels, double seconds)
{
    SpectrumHeader h;
    h.SetHeaderChannels(channels);
    h.SetHeaderReal(std::int32_t(std::lround(seconds * 10)));
    return h;
}

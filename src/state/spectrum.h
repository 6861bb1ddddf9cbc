#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A spectrum's counts and the sums kept of it: plain values, so that a
// calculation over spectra needs nothing of the window's state.

inline constexpr int MaxChannels = 4096;

using Spectrum = std::array<std::int32_t, MaxChannels>;

// The content of a channel. Windows, cursors and ROI limits may point
// anywhere; channels outside the array count as 0.
inline std::int32_t ChannelContent(const Spectrum& spectrum, std::int64_t channel)
{
    return channel >= 0 && channel < MaxChannels ? spectrum[std::size_t(channel)] : 0;
}

// The sample and net sums of one activity window.
struct RoiSum {
    std::int32_t GrossSum = 0;
    std::int32_t NetSum = 0;
    bool operator==(const RoiSum&) const = default;
};

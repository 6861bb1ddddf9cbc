#pragma once

#include "state/spectrum.h"

#include <array>
#include <cstdint>

// The two sums kept for each ROI, accumulated in single precision as the
// program always has, so the figures match to the last digit.
struct RoiSumsResult {
    float Gross = 0;  // channels low .. high
    float Net = 0;    // gross minus the trapezoid under the region
};

// Gross is the sum over low .. high; the net takes off the trapezoid of
// TrapezoidBackground. Channels outside the spectrum array count as 0.
RoiSumsResult ComputeRoiSums(const Spectrum& spectrum, std::int32_t lowCh, std::int32_t highCh);

// The counts of the three channels beside a window, nearest first: below
// holds low - 1, low - 2, low - 3 and above high + 1, high + 2, high + 3.
// Which counts stand there at the spectrum's ends is the caller's rule.
struct SideCounts {
    std::array<std::int32_t, 3> Below{};
    std::array<std::int32_t, 3> Above{};
};

// The background under a window, as the ROI read-out and "Re Calic" both
// take it off: each side's three counts summed in single precision and
// times 1/3 in single precision, the two levels joined by a trapezoid of
// width high - low (one channel less than the window), in single precision.
// One function for both, so the net a recalculation keeps is the net the
// plot shows for the same window, to the count.
float TrapezoidBackground(const SideCounts& sides, std::int32_t lowCh, std::int32_t highCh);

// Truncation toward zero into an int32 count; a sum beyond its range is held
// at the range's end instead of wrapping.
std::int32_t TruncateToCount(float value);

// The same for a wide integer: counts stay int32 whatever a pathological
// spectrum adds up to.
std::int32_t SaturateToCount(std::int64_t value);

#pragma once

#include "state/acquisition_state.h"

#include <cstdint>

// The two sums kept for each ROI, accumulated in single precision as the
// program always has, so the figures match to the last digit.
struct RoiSumsResult {
    float Gross = 0;  // channels low .. high
    float Net = 0;    // gross minus the trapezoid under the region
};

// Gross is the sum over low .. high; the background is the mean of the three
// channels below low and of the three above high, joined by a trapezoid of
// width high - low (one channel less than the region). Channels outside the
// spectrum array count as 0.
RoiSumsResult ComputeRoiSums(const Spectrum& spectrum, std::int32_t lowCh, std::int32_t highCh);

// Truncation toward zero into an int32 count; a sum beyond its range is held
// at the range's end instead of wrapping.
std::int32_t TruncateToCount(float value);

// The same for a wide integer: counts stay int32 whatever a pathological
// spectrum adds up to.
std::int32_t SaturateToCount(std::int64_t value);

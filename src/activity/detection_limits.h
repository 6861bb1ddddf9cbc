#pragma once

#include "activity/activity_rows.h"

#include <array>
#include <cstdint>
#include <optional>

// Decision thresholds and detection limits of the four activity rows, for
// a counting measurement with background (alpha = beta = 0.05). The
// derivation, including what the smoothing and the Cs-137 difference do,
// is in docs/detection_limits.md.

inline constexpr double DetectionQuantile = 1.645;  // k(1 - 0.05)

struct RowLimits {
    double DecisionThreshold = 0;  // Bq/Kg
    double DetectionLimit = 0;     // Bq/Kg
    // The standard uncertainty of the row's measured activity from both
    // counts (the sample's and the background's), Bq/Kg. The table's
    // "+/-" keeps the sample's counting uncertainty alone.
    double StandardUncertainty = 0;
};
// In the table's row order: "Cs-All", "Cs-134", "Cs-137", "K-40".
using ActivityLimits = std::array<RowLimits, 4>;

// The counts of one window: what the sample gave and what the background,
// scaled to the sample's time, contributes to it.
struct WindowCounts {
    double Gross = 0;
    double Background = 0;  // in the sample's time
};

// The limits from the three windows (indexed by ROI: 0 K-40, 1 Cs-All,
// 2 Cs-134), the sample's and the background's counting times in seconds,
// and the factor set. Nothing without two positive times.
std::optional<ActivityLimits> ComputeActivityLimits(const std::array<WindowCounts, 3>& windows,
                                                    double sampleSeconds, double backgroundSeconds,
                                                    std::int32_t altFactors);

// The same from the sums of the three windows: the background a window
// held is its gross sum less its net sum. Times in 0.1 s.
std::optional<ActivityLimits> LimitsOfSums(const WindowSums& sums, std::int32_t sampleRealTenths,
                                           std::int32_t backgroundRealTenths, std::int32_t altFactors);

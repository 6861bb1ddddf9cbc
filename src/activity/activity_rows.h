#pragma once

#include "state/spectrum.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// The four rows of activity concentration in Bq/Kg, with their one-sigma
// counting uncertainty, from the sums of the three activity windows.

// Factors turning counts per second into Bq/Kg, one set per AltFactors value.
struct ActivityFactorSet {
    float CsAll;
    float Cs134;
    float K40;
    bool operator==(const ActivityFactorSet&) const = default;
};
inline constexpr std::array<ActivityFactorSet, 2> ActivityFactor{{
    {106.73f, 160.12f, 1900.0f},  // AltFactors = 0
    {134.92f, 205.64f, 2000.0f},  // AltFactors = 1
}};
const ActivityFactorSet& ActivityFactorsFor(std::int32_t altFactors);

// The sums of the three activity windows, indexed by ROI: 0 K-40,
// 1 Cs-All, 2 Cs-134.
using WindowSums = std::array<RoiSum, 3>;

struct ActivityRow {
    const char* Label;  // also stored as the ElementName of LabelRoi
    int LabelRoi;
    int ColorRoi;       // the ROI whose colour the label takes
    float Activity;
    float Uncertainty;
};
using ActivityTable = std::array<ActivityRow, 4>;

// The rows' labels in the table's order.
inline constexpr std::array<const char*, 4> ActivityRowNames{"Cs-All", "Cs-134", "Cs-137", "K-40"};
// The row of a nuclide named in any case ("cs-137"), or nothing.
std::optional<int> ActivityRowNamed(const QString& name);

// The rows "Cs-All", "Cs-134", "Cs-137" and "K-40" from the sums, the
// sample's real time in 0.1 s and the factor set. Without a positive real
// time there are no rates and so no table.
std::optional<ActivityTable> ComputeActivityTable(const WindowSums& sums, std::int32_t headerReal,
                                                  std::int32_t altFactors);

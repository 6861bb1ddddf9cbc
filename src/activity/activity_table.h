#pragma once

#include "state/acquisition_state.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class QPainter;

// The activity result table: four rows of activity concentration in Bq/Kg
// with their one-sigma counting uncertainty, recomputed from RoiSums at
// every redraw while BqValid is 1.

// Factors turning counts per second into Bq/Kg, one set per AltFactors value.
struct ActivityFactorSet {
    float CsAll;
    float Cs134;
    float K40;
};
inline constexpr std::array<ActivityFactorSet, 2> ActivityFactor{{
    {106.73f, 160.12f, 1900.0f},  // AltFactors = 0
    {134.92f, 205.64f, 2000.0f},  // AltFactors = 1
}};
const ActivityFactorSet& ActivityFactorsFor(std::int32_t altFactors);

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
// sample's real time in 0.1 s (HeaderReal of Mem1Header) and the factor set.
// Without a positive real time there are no rates and so no table.
std::optional<ActivityTable> ComputeActivityTable(const std::array<RoiSum, RoiCount>& sums, std::int32_t headerReal,
                                                  std::int32_t altFactors);

// The two figures of a row as shown ("%12.1f").
QString ActivityText(float value);

// Where the table stands in PlotBitmap.
namespace activity_layout {
inline constexpr int LabelX = 250;
inline constexpr int ActivityEndX = 350;
inline constexpr int ActivityUnitX = 355;
inline constexpr int PlusMinusX = 400;
inline constexpr int UncertaintyEndX = 450;
inline constexpr int UncertaintyUnitX = 455;
inline int RowY(int row) { return 100 + 12 * row; }  // rows 1..4
}  // namespace activity_layout

// Draws the table from the state when BqValid is 1 and stores the row labels
// as the names of ROIs 0 to 3, so the ROI list shows them from the next
// redraw on. The painter draws on PlotBitmap in the plot font, its texts
// going through `text`.
void DrawActivityTable(AcquisitionState& state, QPainter& painter, StampedText& text);

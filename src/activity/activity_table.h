#pragma once

#include "activity/activity_rows.h"
#include "activity/profile_activity.h"
#include "state/acquisition_state.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class QPainter;

// The activity result table on the plot, recomputed from RoiSums at every
// redraw while BqValid is 1.

// The table the state's sums give: RoiSums 0 to 2, the sample's real time
// (HeaderReal of Mem1Header) and AltFactors; with a chosen profile, the
// profile's rows for the chosen mass.
std::optional<ActivityTable> ShownActivityTable(const AcquisitionState& state);
WindowSums WindowSumsOf(const AcquisitionState& state);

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

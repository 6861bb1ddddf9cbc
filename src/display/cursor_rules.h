#pragma once

#include "state/acquisition_state.h"

#include <Qt>
#include <cstdint>
#include <optional>

class UsbBridge;

// The cursor: a click into the plot places it, "Snap Peak" moves it onto
// the centroid of the nearest peak. With an analyser found, every move is
// sent to it as well.

// The plot starts this far right of the paint box's left edge.
inline constexpr int PlotLeftEdge = 16;

// The channel shown at plot column x, by the mapping the renderer uses:
// the first channel of the column when several share it, the channel whose
// columns contain x when the window is expanded. With the analyser open
// the window is the one it reported last; until its first status has been
// read, the window shown. Columns outside the plot give channels outside
// the window.
std::int64_t ChannelAtColumn(const AcquisitionState& state, int x);

// A click at X (from the paint box's left edge, or the window's for a click
// on its background). Only the left button acts. With the " ROI" page shown
// the ticked limit boxes take the channel too. The channel is held inside
// the spectrum's channels. Returns true when the plot must be redrawn.
bool ClickPlot(AcquisitionState& state, UsbBridge& bridge, Qt::MouseButton button, int X, bool roiPageShown);

// The centroid of the peak nearest the cursor: the largest count within ten
// channels of it (ties go to the lower channel), then the count-weighted
// mean channel over five channels either side, both in single precision.
// Both windows are cut to the channels in use. None when the search finds
// no count above 0 or the centroid window sums to 0 or less.
std::optional<float> PeakCentroid(const Spectrum& counts, int channelCount, std::int32_t cursor);

// "Snap Peak": the cursor goes to the rounded centroid, which Edit1 shows;
// with a calibration the energy read-out follows the cursor. Without a peak
// nothing changes. Returns true when the plot must be redrawn.
bool SnapCursorToPeak(AcquisitionState& state, UsbBridge& bridge);

// The cursor energy "%8.2f" of the calibration in force.
QString EnergyText(const AcquisitionState& state, std::int32_t channel);

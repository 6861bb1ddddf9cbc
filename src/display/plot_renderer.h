#pragma once

#include <QString>
#include <array>

class AcquisitionState;

// The complete redraw of the spectrum plot into PlotBitmap, from the state
// alone: trace columns, run figures, titles, ROI list and shading, the live
// trace, the snapshots, the activity table and the cursor marker. The frame
// images (PlotBackground, the two scale strips) are only read. Also updates
// PlotColumnY/PlotColumnBottomY, the sums of ROIs 0..9 that are on, Label7,
// and clears CountRate while no run is going on.
void RenderPlot(AcquisitionState& state);

// The six run figures in panel order (preset, real, dead time, live time,
// kcps, kcts) as they are shown.
std::array<QString, 6> RunFigureTexts(const AcquisitionState& state);

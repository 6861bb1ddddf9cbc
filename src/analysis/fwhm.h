#pragma once

#include "state/acquisition_state.h"

#include <cstdint>
#include <optional>

// The full width at half maximum of the peak next to the cursor, in
// channels, and the peak's centroid.
struct FwhmResult {
    std::int32_t PeakChannel = 0;
    float Centroid = 0;
    float Width = 0;
};

// Measures the highest channel within five channels of the cursor; the half
// maximum is searched for inside the view window lo..hi. No result when
// the window holds no positive count, when the peak lies at or outside the
// view window, or when a centroid or edge would divide by zero.
std::optional<FwhmResult> MeasureFwhm(const Spectrum& spectrum, std::int32_t cursor, std::int32_t lo,
                                      std::int32_t hi);

// "FWHM Calic.": the centroid into Edit1 and the width into FwhmVal; without
// a measurement both keep their text and Edit1 says so. Changes nothing else
// and needs no redraw.
void FwhmClick(AcquisitionState& state);

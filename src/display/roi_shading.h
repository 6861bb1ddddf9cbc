#pragma once

#include "state/acquisition_state.h"

class RasterPen;

// The peak of a shaded stretch of the trace, where the ROI's label goes.
struct ShadedPeak {
    int X = 0;
    int Y = 0;
};

// Shades columns first .. end - 1 in the pen's colour, each from the bottom
// row up to its top row, and returns the first column with the highest top
// row (column `first` on the bottom row when none rises above it).
ShadedPeak ShadeUnderTrace(RasterPen& pen, const ColumnRows& top, int first, int end, int bottomRow);

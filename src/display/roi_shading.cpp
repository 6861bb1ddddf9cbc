/*
 * Shades one ROI's columns through RasterPen::ColumnLines, then scans the same top rows to place
 * the ROI's label.
 */
#include "display/roi_shading.h"

#include "display/raster_pen.h"

ShadedPeak ShadeUnderTrace(RasterPen& pen, const ColumnRows& top, int first, int end, int bottomRow)
{
    ShadedPeak peak{first, bottomRow};
    pen.ColumnLines(first, end, bottomRow, top);
    for (int x = first; x < end; ++x) {
        const int y = top[size_t(x)];
        // A strict comparison keeps the leftmost of equally high columns.
        if (y < peak.Y)
            peak = {x, y};
    }
    return peak;
}

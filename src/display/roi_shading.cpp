#include "display/roi_shading.h"

#include "display/raster_pen.h"

ShadedPeak ShadeUnderTrace(RasterPen& pen, const ColumnRows& top, int first, int end, int bottomRow)
{
    ShadedPeak peak{first, bottomRow};
    for (int x = first; x < end; ++x) {
        const int y = top[size_t(x)];
        pen.Line(x, bottomRow, x, y);
        if (y < peak.Y)
            peak = {x, y};
    }
    return peak;
}

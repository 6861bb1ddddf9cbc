#pragma once

#include "app/color_ref.h"

#include <QImage>
#include <cstdint>
#include <span>

// A pen that draws straight into a 32-bit image, for the thousands of short
// trace and shading lines of each redraw. It follows the canvas convention:
// a line covers its start point but not its end point, and MoveTo/LineTo
// keep a current position. Everything outside the image is clipped before
// it is rasterised, so far-away end points cost nothing.
class RasterPen {
public:
    // The image must stay alive, unshared and 32-bit while the pen is used;
    // text painted on it in between with a QPainter is fine.
    explicit RasterPen(QImage& image);

    void SetColor(ColorRef color);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Line(int x0, int y0, int x1, int y1);
    // Line(x, fromRow, x, toRows[x]) for every column x of first .. end - 1
    // (within toRows), drawn row by row: the same pixels, in far fewer
    // cache lines than column after column.
    void ColumnLines(int first, int end, int fromRow, std::span<const int> toRows);

private:
    uchar* Bits_ = nullptr;
    qsizetype BytesPerLine_ = 0;
    int Width_ = 0;
    int Height_ = 0;
    QRgb Color_ = 0;
    int X_ = 0;
    int Y_ = 0;
};

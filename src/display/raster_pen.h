#pragma once

#include "state/color_ref.h"

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
    void MoveTo(int x, int y)
    {
        X_ = x;
        Y_ = y;
    }
    void LineTo(int x, int y)
    {
        Line(X_, Y_, x, y);
        MoveTo(x, y);
    }
    // Inline for the columns, rows and one-column joins that make up the
    // traces, thousands to a redraw; any other line is stepped out of line.
    inline void Line(int x0, int y0, int x1, int y1);
    // Line(x, fromRow, x, toRows[x]) for every column x of first .. end - 1
    // (within toRows), drawn row by row: the same pixels, in far fewer
    // cache lines than column after column.
    void ColumnLines(int first, int end, int fromRow, std::span<const int> toRows);

private:
    // End points are held within this distance of the image. Lines between
    // such points keep their visible pixels, and the products of the
    // stepping stay far inside 64 bits.
    static constexpr std::int64_t Reach = std::int64_t(1) << 24;
    static std::int64_t HeldCoordinate(int v) { return std::clamp<std::int64_t>(v, -Reach, Reach); }

    // Rows a .. b - 1 of column x, walking from a towards b; nothing
    // outside the image.
    void Run(std::int64_t x, std::int64_t a, std::int64_t b);
    void SteppedLine(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by);

    uchar* Bits_ = nullptr;
    qsizetype BytesPerLine_ = 0;
    int Width_ = 0;
    int Height_ = 0;
    QRgb Color_ = 0;
    int X_ = 0;
    int Y_ = 0;
};

inline void RasterPen::Run(std::int64_t x, std::int64_t a, std::int64_t b)
{
    const std::int64_t top = std::max<std::int64_t>(b > a ? a : b + 1, 0);
    const std::int64_t bottom = std::min<std::int64_t>(b > a ? b - 1 : a, Height_ - 1);
    const qsizetype rowStep = BytesPerLine_ / qsizetype(sizeof(QRgb));
    QRgb* const column = reinterpret_cast<QRgb*>(Bits_) + x;
    for (std::int64_t y = top; y <= bottom; ++y)
        column[y * rowStep] = Color_;
}

inline void RasterPen::Line(int x0, int y0, int x1, int y1)
{
    if (!Bits_)
        return;
    const std::int64_t ax = HeldCoordinate(x0), ay = HeldCoordinate(y0);
    const std::int64_t bx = HeldCoordinate(x1), by = HeldCoordinate(y1);
    const std::int64_t dx = bx - ax, dy = by - ay;
    if (dx == 0) {
        // A column: rows from y0 towards y1, y1 left out.
        if (dy != 0 && ax >= 0 && ax < Width_)
            Run(ax, ay, by);
        return;
    }
    const std::int64_t ady = std::abs(dy);
    if ((dx == 1 || dx == -1) && ady > 1 && ax >= 0 && bx >= 0 && ax < Width_ && bx < Width_) {
        // A steep line to the next column, such as joins one bar of a trace
        // to the next: the first ceil(ady / 2) rows in the start column,
        // the rest in the end column.
        const std::int64_t middle = ay + (dy > 0 ? 1 : -1) * ((ady + 1) / 2);
        Run(ax, ay, middle);
        Run(bx, middle, by);
        return;
    }
    SteppedLine(ax, ay, bx, by);
}

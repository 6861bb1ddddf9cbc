#include "display/raster_pen.h"

#include <algorithm>
#include <vector>

RasterPen::RasterPen(QImage& image)
{
    if (image.isNull() || image.depth() != 32)
        return;
    Bits_ = image.bits();
    BytesPerLine_ = image.bytesPerLine();
    Width_ = image.width();
    Height_ = image.height();
}

void RasterPen::SetColor(ColorRef color)
{
    Color_ = ToQColor(color).rgb();
}

void RasterPen::SteppedLine(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by)
{
    const std::int64_t dx = bx - ax, dy = by - ay;
    const std::int64_t adx = std::abs(dx), ady = std::abs(dy);
    const qsizetype rowStep = BytesPerLine_ / qsizetype(sizeof(QRgb));
    QRgb* const origin = reinterpret_cast<QRgb*>(Bits_);
    if (dy == 0) {  // a row: the same pixels without the stepping
        if (ay < 0 || ay >= Height_)
            return;
        const std::int64_t left = std::max<std::int64_t>(dx > 0 ? ax : bx + 1, 0);
        const std::int64_t right = std::min<std::int64_t>(dx > 0 ? bx - 1 : ax, Width_ - 1);
        if (left <= right)
            std::fill(origin + ay * rowStep + left, origin + ay * rowStep + right + 1, Color_);
        return;
    }
    // Step along the major axis, one pixel per step, leaving out the end
    // point; the minor coordinate is the nearest pixel to the true line
    // (halves rounded away from the start). Only the steps whose major
    // coordinate lies in the image are visited.
    const bool steep = ady > adx;
    const std::int64_t steps = steep ? ady : adx;
    const std::int64_t minorSpan = steep ? adx : ady;
    const std::int64_t major0 = steep ? ay : ax;
    const std::int64_t minor0 = steep ? ax : ay;
    const int majorDir = (steep ? dy : dx) > 0 ? 1 : -1;
    const int minorDir = (steep ? dx : dy) >= 0 ? 1 : -1;
    const std::int64_t majorSize = steep ? Height_ : Width_;
    const std::int64_t minorSize = steep ? Width_ : Height_;

    std::int64_t from = 0, to = steps;  // steps i = from .. to - 1
    if (majorDir > 0) {
        from = std::max<std::int64_t>(from, -major0);
        to = std::min<std::int64_t>(to, majorSize - major0);
    } else {
        from = std::max<std::int64_t>(from, major0 - majorSize + 1);
        to = std::min<std::int64_t>(to, major0 + 1);
    }
    if (from >= to)
        return;

    // Minor offset at step i is (2 i minorSpan + steps) / (2 steps); it is
    // carried forward with a remainder instead of a division per pixel.
    const std::int64_t denominator = 2 * steps;
    std::int64_t numerator = 2 * from * minorSpan + steps;
    std::int64_t offset = numerator / denominator;
    std::int64_t remainder = numerator % denominator;
    std::int64_t major = major0 + majorDir * from;
    std::int64_t minor = minor0 + minorDir * offset;
    for (std::int64_t i = from; i < to; ++i) {
        if (minor >= 0 && minor < minorSize) {
            const std::int64_t x = steep ? minor : major, y = steep ? major : minor;
            origin[y * rowStep + x] = Color_;
        } else if (minorSpan == 0) {
            return;  // an axis-parallel line wholly outside the image
        }
        major += majorDir;
        remainder += 2 * minorSpan;
        if (remainder >= denominator) {  // 2 minorSpan never exceeds the denominator
            remainder -= denominator;
            minor += minorDir;
        }
    }
}

void RasterPen::ColumnLines(int first, int end, int fromRow, std::span<const int> toRows)
{
    if (!Bits_)
        return;
    const int x0 = std::max(first, 0);
    const int x1 = int(std::min<std::int64_t>({std::int64_t(end), Width_, std::int64_t(toRows.size())}));
    if (x0 >= x1)
        return;
    // Each column's rows: from fromRow towards its own row, that row left
    // out, within the image.
    std::vector<int> lo(size_t(x1 - x0)), hi(size_t(x1 - x0));
    int lowest = Height_, highest = -1;
    for (int x = x0; x < x1; ++x) {
        const std::int64_t to = HeldCoordinate(toRows[size_t(x)]);
        std::int64_t a = fromRow, b = fromRow;
        if (to < fromRow)
            a = to + 1;
        else if (to > fromRow)
            b = to - 1;
        else
            b = a - 1;  // nothing
        a = std::max<std::int64_t>(a, 0);
        b = std::min<std::int64_t>(b, Height_ - 1);
        lo[size_t(x - x0)] = int(a);
        hi[size_t(x - x0)] = int(b);
        if (a <= b) {
            lowest = std::min(lowest, int(a));
            highest = std::max(highest, int(b));
        }
    }
    const qsizetype rowStep = BytesPerLine_ / qsizetype(sizeof(QRgb));
    const QRgb color = Color_;
    for (int y = lowest; y <= highest; ++y) {
        QRgb* const row = reinterpret_cast<QRgb*>(Bits_) + y * rowStep;
        for (int x = x0; x < x1; ++x)
            if (lo[size_t(x - x0)] <= y && y <= hi[size_t(x - x0)])
                row[x] = color;
    }
}

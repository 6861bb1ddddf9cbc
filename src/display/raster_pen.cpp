#include "display/raster_pen.h"

#include <algorithm>
#include <cstdlib>

namespace {

// End points are held within this distance of the image. Lines between
// such points keep their visible pixels, and the products below stay far
// inside 64 bits.
constexpr std::int64_t Reach = std::int64_t(1) << 24;

std::int64_t Held(int v)
{
    return std::clamp<std::int64_t>(v, -Reach, Reach);
}

}  // namespace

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

void RasterPen::MoveTo(int x, int y)
{
    X_ = x;
    Y_ = y;
}

void RasterPen::LineTo(int x, int y)
{
    Line(X_, Y_, x, y);
    MoveTo(x, y);
}

void RasterPen::Line(int x0, int y0, int x1, int y1)
{
    if (!Bits_)
        return;
    const std::int64_t ax = Held(x0), ay = Held(y0), bx = Held(x1), by = Held(y1);
    const std::int64_t dx = bx - ax, dy = by - ay;
    const std::int64_t adx = std::abs(dx), ady = std::abs(dy);
    if (adx == 0 && ady == 0)
        return;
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

    const qsizetype rowStep = BytesPerLine_ / qsizetype(sizeof(QRgb));
    QRgb* const origin = reinterpret_cast<QRgb*>(Bits_);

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

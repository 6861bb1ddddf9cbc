#pragma once

#include "state/color_ref.h"

#include <QImage>
#include <QRect>
#include <gtest/gtest.h>
#include <initializer_list>

// Text on the plot is smoothed into its black background, so its pixels are
// the text colour scaled down: zero in exactly the channels where the
// colour is zero. Counts such pixels of one colour in a box of the image.
inline int InkPixels(const QImage& image, ColorRef color, const QRect& box)
{
    const QColor ink = ToQColor(color);
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += (qRed(p) == 0) == (ink.red() == 0) && (qGreen(p) == 0) == (ink.green() == 0) &&
                 (qBlue(p) == 0) == (ink.blue() == 0);
        }
    return n;
}

// Where a text of about this width stands: placed at (x, y), or ending at
// xEnd, one line of the plot font high.
inline constexpr int PlotLineHeight = 11;
inline QRect TextAt(int x, int y, int width) { return QRect(x, y, width, PlotLineHeight); }
inline QRect TextEndingAt(int xEnd, int y, int width) { return QRect(xEnd - width, y, width, PlotLineHeight); }

// Whether text of a colour stands in a box of the image, case by case.
struct InkCase {
    const char* name;
    QRect box;
    ColorRef ink;
    bool inked;
};
inline void ExpectInk(const QImage& image, std::initializer_list<InkCase> cases)
{
    for (const InkCase& c : cases)
        EXPECT_EQ(InkPixels(image, c.ink, c.box) > 0, c.inked) << c.name;
}

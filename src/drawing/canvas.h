#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

// Drawing primitives for the off-screen bitmaps, with the conventions the
// program's geometry is written in: a line from (x0, y) to (x1, y) covers
// x0 .. x1 - 1 (the end point is not drawn), text is placed by the top-left
// corner of its cell, and everything outside the image is clipped.

// The user-interface font: the system's sans face at 12 pixels.
QFont UiFont();

// The font of all text drawn into the plot's bitmaps: the same face at 10
// pixels. The plot's texts stand at fixed positions, rows 12 and 13 pixels
// apart and figures ending a few pixels before their unit or the next
// column; at the window's 12 pixels neighbouring texts run into each other.
QFont PlotFont();

// rnd(x): add one half, then truncate toward zero.
inline int RoundHalfUp(double x)
{
    return int(x + 0.5);
}

void HorizontalLine(QImage& image, int x0, int x1, int y, QColor color);
void VerticalLine(QImage& image, int x, int y0, int y1, QColor color);

inline void PutPixel(QImage& image, int x, int y, QColor color)
{
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
        image.setPixelColor(x, y, color);
}

// Text with a transparent background, its cell's top-left corner at (x, y).
void TextOut(QPainter& painter, int x, int y, const QString& text);

// Text that ends at x: drawn at x minus its width on the same canvas.
void TextOutRightAligned(QPainter& painter, int xEnd, int y, const QString& text);

/*
 * Fonts, one-pixel lines clipped to the image that leave out their end point, and text placed by
 * its cell's top-left corner, for the off-screen bitmaps.
 */
#include "drawing/canvas.h"

#include <QFontMetrics>
#include <algorithm>

QFont UiFont()
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    return font;
}

QFont PlotFont()
{
    QFont font = UiFont();
    font.setPixelSize(10);
    return font;
}

void HorizontalLine(QImage& image, int x0, int x1, int y, QColor color)
{
    if (x0 == x1 || y < 0 || y >= image.height())
        return;
    // The end point x1 is left out in either direction: x0 = 2, x1 = 5 covers 2..4, and x0 = 5, x1
    // = 2 covers 3..5. Equal ends draw nothing.
    const int from = std::max(std::min(x0, x1 + 1), 0);
    const int to = std::min(std::max(x0, x1 - 1), image.width() - 1);
    for (int x = from; x <= to; ++x)
        image.setPixelColor(x, y, color);
}

void VerticalLine(QImage& image, int x, int y0, int y1, QColor color)
{
    if (y0 == y1 || x < 0 || x >= image.width())
        return;
    const int from = std::max(std::min(y0, y1 + 1), 0);
    const int to = std::min(std::max(y0, y1 - 1), image.height() - 1);
    for (int y = from; y <= to; ++y)
        image.setPixelColor(x, y, color);
}

void TextOut(QPainter& painter, int x, int y, const QString& text)
{
    // drawText places text by its baseline, so adding the ascent puts the top of the cell at y.
    painter.drawText(x, y + painter.fontMetrics().ascent(), text);
}

void TextOutRightAligned(QPainter& painter, int xEnd, int y, const QString& text)
{
    TextOut(painter, xEnd - painter.fontMetrics().horizontalAdvance(text), y, text);
}

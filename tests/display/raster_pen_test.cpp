/*
 * Tests RasterPen on blank 12 x 12 images. Single lines are checked pixel by pixel, and
 * ColumnLines is checked to leave exactly the pixels that one vertical Line per column leaves.
 * Pixels draws one white line on black and lists the white pixels in row order, so each whole
 * result compares as one string and a mismatch shows every pixel at once.
 */
#include "display/raster_pen.h"

#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>

namespace {

// The pixels a line sets on a blank 12 x 12 image, as "x,y" in row order.
std::string Pixels(int x0, int y0, int x1, int y1)
{
    QImage image(12, 12, QImage::Format_RGB32);
    image.fill(Qt::black);
    // The pen draws straight into the image, so after LineTo the image itself holds the result.
    RasterPen pen(image);
    pen.SetColor(ColorWhite);
    pen.MoveTo(x0, y0);
    pen.LineTo(x1, y1);
    std::string out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(255, 255, 255))
                out += (out.empty() ? "" : " ") + std::to_string(x) + "," + std::to_string(y);
    return out;
}

// Each case sets its start pixel and leaves out its end. For example, 5,3 to 2,3 sets columns
// 3..5, and a single point sets nothing. A steep line one column over splits its rows between the
// two columns. Over rows 2..6, column 3 takes three rows and column 4 takes two. Coordinates as
// far out as INT_MIN or a billion rows above are clipped to the image.
TEST(RasterPen, LinesCoverTheirStartButNotTheirEnd)
{
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        const char* pixels;
    } cases[] = {
        {"horizontal", 2, 3, 5, 3, "2,3 3,3 4,3"},
        {"horizontal leftwards", 5, 3, 2, 3, "3,3 4,3 5,3"},
        {"vertical upwards", 4, 6, 4, 3, "4,4 4,5 4,6"},
        {"vertical downwards", 4, 3, 4, 6, "4,3 4,4 4,5"},
        {"vertical past the bottom, clipped", 7, 9, 7, 1000, "7,9 7,10 7,11"},
        {"column right of the image", 12, 0, 12, 5, ""},
        {"row above the image", 0, -1, 5, -1, ""},
        {"single point", 1, 1, 1, 1, ""},
        {"shallow", 0, 0, 4, 2, "0,0 1,1 2,1 3,2"},
        {"one column over, steep: halves in each column", 0, 0, 1, 4, "0,0 0,1 1,2 1,3"},
        {"one column over, odd length: the start column takes the middle", 3, 2, 4, 7, "3,2 3,3 3,4 4,5 4,6"},
        {"one column back, upwards", 4, 7, 3, 2, "3,3 3,4 4,5 4,6 4,7"},
        {"one column over, clipped at the top", 6, -3, 7, 3, "7,0 7,1 7,2"},
        {"one column over from off the left", -1, 0, 0, 4, "0,2 0,3"},
        {"from far above, clipped", 5, -1000000000, 5, 3, "5,0 5,1 5,2"},
        {"from far left, clipped", INT_MIN, 2, 3, 2, "0,2 1,2 2,2"},
        {"wholly outside", -5, -5, -1, 20, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pixels(c.x0, c.y0, c.x1, c.y1), c.pixels) << c.name;
}

}  // namespace

namespace {

// Column lines drawn row by row leave the very pixels the single lines do:
// rows above and below the start, equal to it, outside the image, and
// columns outside the image or past the rows given.
TEST(RasterPen, ColumnLinesAreTheSinglePerColumnLines)
{
    // The rows include 11 (equal to fromRow 11, so nothing is drawn), a repeated 7, rows outside
    // 0..11, and INT_MIN and INT_MAX.
    const std::vector<int> rows = {5, 11, 0, -40, 20, 7, 7, 3, INT_MIN, INT_MAX, 9, 1};
    struct Case {
        int first, end, fromRow;
    } cases[] = {{0, 12, 11}, {0, 12, 7}, {-3, 5, 0}, {4, 40, 15}, {2, 2, 11}, {9, 3, 11}};
    for (const Case& c : cases) {
        QImage byColumns(12, 12, QImage::Format_RGB32), byRows(12, 12, QImage::Format_RGB32);
        byColumns.fill(Qt::black);
        byRows.fill(Qt::black);
        RasterPen columns(byColumns), rowsPen(byRows);
        columns.SetColor(ColorWhite);
        rowsPen.SetColor(ColorWhite);
        // The reference loop clamps x to the image and to the rows given, while ColumnLines gets
        // the raw range and must clamp it itself to match.
        for (int x = std::max(c.first, 0); x < std::min<int>(c.end, int(rows.size())); ++x)
            columns.Line(x, c.fromRow, x, rows[size_t(x)]);
        rowsPen.ColumnLines(c.first, c.end, c.fromRow, rows);
        EXPECT_EQ(byRows, byColumns) << c.first << ".." << c.end << " from " << c.fromRow;
    }
}

}  // namespace

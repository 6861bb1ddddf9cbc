/*
 * Keeps the pixels each repeated text leaves behind so that later redraws can copy them instead of
 * drawing the text again. BeginFrame advances a frame counter and drops stale entries. StampedText
 * is built over a 32-bit image for one redraw and looks each text up by its content, place, colour
 * and alignment. When it finds an entry over unchanged pixels, it pastes the stored result.
 * Otherwise it draws the text with the painter and captures its box before and after.
 */
#include "app/text_stamps.h"

#include "app/canvas.h"

#include <QFontMetrics>
#include <algorithm>
#include <cstring>

namespace {

// Room around a text's cell for glyphs that reach past their advance or
// below the descent, and for the blended fringe of their edges.
constexpr int Margin = 3;

}  // namespace

void TextStamps::BeginFrame(const QFont& font)
{
    // Key holds no font, so a change of font empties the whole cache. The first call always takes
    // the font, since HaveFont_ starts false.
    if (!HaveFont_ || font != Font_) {
        Clear();
        Font_ = font;
        HaveFont_ = true;
    }
    ++Frame_;
    // Example: a stamp last drawn in frame 5 survives the starts of frames 6 and 7, with
    // differences 1 and 2. It is erased at the start of frame 8, where the difference is 3.
    for (auto it = Stamps_.begin(); it != Stamps_.end();)
        it = Frame_ - it->Frame > 2 ? Stamps_.erase(it) : std::next(it);
}

void TextStamps::Clear()
{
    Stamps_.clear();
}

StampedText::StampedText(QImage& image, TextStamps* stamps) : Stamps_(stamps)
{
    if (!Stamps_ || image.isNull() || image.depth() != 32)
        return;
    Bits_ = reinterpret_cast<QRgb*>(image.bits());
    // The row step is in whole pixels with padding included, because bytesPerLine may exceed width
    // times four.
    RowStep_ = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    Bounds_ = image.rect();
}

void StampedText::Out(QPainter& painter, int x, int y, const QString& text)
{
    Draw(painter, x, y, text, false);
}

void StampedText::OutRightAligned(QPainter& painter, int xEnd, int y, const QString& text)
{
    Draw(painter, xEnd, y, text, true);
}

void StampedText::Draw(QPainter& painter, int edge, int y, const QString& text, bool rightAligned)
{
    if (!Bits_) {
        rightAligned ? TextOutRightAligned(painter, edge, y, text) : TextOut(painter, edge, y, text);
        return;
    }
    // The key holds the given edge rather than the measured left edge, so a right-aligned text is
    // found without being measured.
    TextStamps::Key key{text, edge, y, painter.pen().color().rgba(), rightAligned};
    TextStamps::Stamp& stamp = Stamps_->Stamps_[key];
    // Frame_ is at least 1 once BeginFrame has run, so a Frame of 0 marks an entry that operator[]
    // has just created.
    const bool known = stamp.Frame != 0;
    stamp.Frame = Stamps_->Frame_;
    if (known && stamp.Copyable && Same(stamp.Box, stamp.Under)) {
        Paste(stamp.Box, stamp.Over);
        return;
    }
    // A text that touched its box edge is drawn at its stored X every time, with no capture.
    if (known && !stamp.Copyable) {
        TextOut(painter, stamp.X, y, text);
        return;
    }
    // Only a new entry is measured. A known copyable entry whose background changed keeps its X
    // and Box and is only captured again.
    if (!known) {
        const QFontMetrics metrics = painter.fontMetrics();
        const int advance = metrics.horizontalAdvance(text);
        stamp.X = rightAligned ? edge - advance : edge;
        // Example: an advance of 40 and a height of 14 at (100, 20) give the cell (97, 17, 46,
        // 20), which is then clipped to the image.
        const QRect cell(stamp.X - Margin, y - Margin, advance + 2 * Margin, metrics.height() + 2 * Margin);
        stamp.Box = cell & Bounds_;
    }
    const int x = stamp.X;
    Copy(stamp.Box, stamp.Under);
    TextOut(painter, x, y, text);
    Copy(stamp.Box, stamp.Over);

    // Kept only when the text stayed clear of the box's edge (where the
    // edge lies inside the image): otherwise part of it may lie outside.
    const QRect& b = stamp.Box;
    const int w = b.width();
    stamp.Copyable = true;
    // Only the box's outline is compared: inner rows check just their first and last pixel. Under
    // and Over are row-major with the box width as stride.
    for (int row = 0; row < b.height() && stamp.Copyable; ++row) {
        const bool edgeRow = row == 0 || row == b.height() - 1;
        for (int col = 0; col < w; ++col) {
            if (!edgeRow && col != 0 && col != w - 1)
                continue;
            const size_t i = size_t(row) * size_t(w) + size_t(col);
            if (stamp.Under[i] != stamp.Over[i]) {
                stamp.Copyable = false;
                break;
            }
        }
    }
}

void StampedText::Copy(const QRect& box, std::vector<QRgb>& to) const
{
    to.resize(size_t(box.width()) * size_t(std::max(box.height(), 0)));
    for (int row = 0; row < box.height(); ++row)
        std::memcpy(&to[size_t(row) * size_t(box.width())], Bits_ + (box.top() + row) * RowStep_ + box.left(),
                    size_t(box.width()) * sizeof(QRgb));
}

bool StampedText::Same(const QRect& box, const std::vector<QRgb>& pixels) const
{
    for (int row = 0; row < box.height(); ++row)
        if (std::memcmp(&pixels[size_t(row) * size_t(box.width())], Bits_ + (box.top() + row) * RowStep_ + box.left(),
                        size_t(box.width()) * sizeof(QRgb)) != 0)
            return false;
    return true;
}

void StampedText::Paste(const QRect& box, const std::vector<QRgb>& pixels)
{
    for (int row = 0; row < box.height(); ++row)
        std::memcpy(Bits_ + (box.top() + row) * RowStep_ + box.left(), &pixels[size_t(row) * size_t(box.width())],
                    size_t(box.width()) * sizeof(QRgb));
}

/*
 * Lays out figure texts from per-character glyphs and advances, and keeps the pixels that drawn
 * texts leave behind. FigureGlyphs::For builds one glyph table per font key and accepts it only
 * after it reproduces the shaper's layout and the painter's pixels. TextStamps holds the kept
 * pixels across frames begun by BeginFrame. StampedText draws on one image through it: it pastes
 * kept pixels where the box under a text is unchanged, and otherwise paints with the table or
 * TextOut and keeps the result.
 */
#include "drawing/text_stamps.h"

#include "drawing/canvas.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QMutex>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Room around a text's cell for glyphs that reach past their advance or
// below the descent, and for the blended fringe of their edges.
constexpr int Margin = 3;

// The characters printf-style figures are made of.
constexpr QStringView FigureCharacters = u" 0123456789.-+";

struct ShapedText {
    QList<QGlyphRun> Runs;
    qreal Advance = 0;
};

// Shapes the text as one unwrapped line and returns its glyph runs with the line's advance, which
// the checks compare against the table.
ShapedText Shape(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return {layout.glyphRuns(), line.horizontalAdvance()};
}

// Advances and positions in the shaper's own unit, 1/64 pixel; anything
// else is not a layout this class can reproduce.
bool InSixtyFourths(qreal v, int& out)
{
    const qreal scaled = v * 64;
    // Rejects values that are not whole sixty-fourths, or whose scaled value is not below 1e6 in
    // magnitude (which also rejects nan): 0.25 px gives 16, while 0.01 px gives 0.64 and fails.
    if (!(std::abs(scaled) < 1e6) || scaled != std::floor(scaled))
        return false;
    out = int(scaled);
    return true;
}

// Figures as the plot prints them, for the checks.
QStringList SampleFigures()
{
    QStringList samples;
    // These are printed as %12.1f, %8.2f and %+.3f, so the figures cover padding, both signs,
    // rounding and long integer parts.
    const double values[] = {0, 0.05, -0.05, 7.25, -13.5, 62500, 1234567.8, -98765.43, 3600, 1e9 + 0.5};
    for (double v : values) {
        samples << QString::asprintf("%12.1f", v) << QString::asprintf("%8.2f", v) << QString::asprintf("%+.3f", v);
    }
    samples << FigureCharacters.toString() << QStringLiteral("1.1.1--++  0") << QStringLiteral("-") << QString();
    return samples;
}

// Guards the per-font table map, which any thread calling For may fill.
QMutex FiguresLock;

}  // namespace

std::shared_ptr<const FigureGlyphs> FigureGlyphs::For(const QFont& font)
{
    // Built once per font for the whole program: the checks cost a few
    // milliseconds, and every window state and test draws in the same font.
    // Never destroyed, so no font outlives the application's font cache.
    static auto* const built = new QHash<QString, std::shared_ptr<const FigureGlyphs>>;
    const QMutexLocker lock(&FiguresLock);
    // Fonts with equal keys share one table, including a null result, so a font that failed is not
    // checked again.
    const QString key = font.key();
    const auto it = built->constFind(key);
    if (it != built->constEnd())
        return *it;
    std::shared_ptr<const FigureGlyphs> figures = Build(font);
    built->insert(key, figures);
    return figures;
}

std::shared_ptr<const FigureGlyphs> FigureGlyphs::Build(const QFont& font)
{
    auto figures = std::make_shared<FigureGlyphs>();
    // -1 marks a character as not covered until its single glyph has been accepted.
    figures->Advance_.fill(-1);
    for (const QChar c : FigureCharacters) {
        const ShapedText shaped = Shape(QString(c), font);
        // Each character must shape to exactly one glyph in one run, starting at x = 0.
        if (shaped.Runs.size() != 1 || shaped.Runs[0].glyphIndexes().size() != 1 ||
            shaped.Runs[0].positions()[0].x() != 0)
            return nullptr;
        // One font for all of them: a character the font lacks would come
        // from another.
        if (figures->Raw_.isValid() && !(shaped.Runs[0].rawFont() == figures->Raw_))
            return nullptr;
        int advance = 0;
        // A fractional or negative advance is not something Draw can place exactly.
        if (!InSixtyFourths(shaped.Advance, advance) || advance < 0)
            return nullptr;
        figures->Raw_ = shaped.Runs[0].rawFont();
        figures->Glyph_[c.unicode()] = shaped.Runs[0].glyphIndexes()[0];
        figures->Advance_[c.unicode()] = advance;
    }
    // Every ordered pair is shaped, so any kerning or ligature between two figure characters shows
    // as a mismatch and rejects the font.
    for (const QChar a : FigureCharacters)
        for (const QChar b : FigureCharacters)
            if (!figures->MatchesShaper(QString(a) + b, font))
                return nullptr;
    for (const QString& sample : SampleFigures())
        if (!figures->MatchesShaper(sample, font))
            return nullptr;
    // The pixel comparison runs last, because it needs a table that has already passed every
    // layout check.
    if (!figures->MatchesPainter(font))
        return nullptr;
    return figures;
}

bool FigureGlyphs::MatchesShaper(const QString& text, const QFont& font) const
{
    const ShapedText shaped = Shape(text, font);
    int width = 0;
    if (!InSixtyFourths(shaped.Advance, width))
        return false;
    if (text.isEmpty())
        return width == 0 && (shaped.Runs.isEmpty() || shaped.Runs[0].glyphIndexes().isEmpty());
    // The glyph count must equal the character count, so no character may be merged into or split
    // across glyphs.
    if (shaped.Runs.size() != 1 || !(shaped.Runs[0].rawFont() == Raw_) || shaped.Runs[0].glyphIndexes().size() != text.size())
        return false;
    // Glyph after glyph on one baseline (the layout's own, which lies
    // lower by the ascent), each advanced by its character's advance.
    const QList<quint32> glyphs = shaped.Runs[0].glyphIndexes();
    const QList<QPointF> positions = shaped.Runs[0].positions();
    int expected = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Compared in sixty-fourths, each glyph must sit at the running sum of the advances before
        // it, and every glyph on the first glyph's baseline.
        if (glyphs[i] != Glyph_[c] || positions[i].x() * 64 != expected || positions[i].y() != positions[0].y())
            return false;
        expected += Advance_[c];
    }
    // The font metrics' rounded width must also agree with Width, since StampedText sizes boxes
    // from it.
    return width == expected && QFontMetrics(font).horizontalAdvance(text) == Width(text);
}

bool FigureGlyphs::MatchesPainter(const QFont& font) const
{
    // A background of every shade, so that any difference in where or how
    // a glyph is blended shows; texts at both edges of the image too.
    QImage painted(160, 40 * 4, QImage::Format_RGB32);
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            painted.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * 5 + y * 53) & 255, (x * y * 7) & 255));
    QImage laid = painted;
    const QStringList samples = SampleFigures();
    // Four pen colours, chosen per sample by its index modulo 4.
    const QColor colors[] = {Qt::cyan, QColor(255, 40, 200), Qt::black, Qt::white};
    for (QImage* image : {&painted, &laid}) {
        QPainter painter(image);
        painter.setFont(font);
        for (int i = 0; i < samples.size(); ++i) {
            painter.setPen(colors[i % 4]);
            // x runs from -40 up to 159 and y starts 6 above the top, so some texts are clipped at
            // the left, right and top edges.
            const int x = (i * 29) % 200 - 40, y = (i * 13) % painter.device()->height() - 6;
            // The same samples, colours and positions go onto identical copies of the background:
            // one through TextOut, one through Draw.
            image == &painted ? TextOut(painter, x, y, samples[i]) : Draw(painter, x, y, samples[i]);
        }
    }
    // Any differing pixel rejects the table.
    return painted == laid;
}

bool FigureGlyphs::Covers(const QString& text) const
{
    // Only the first 128 codes have entries; anything above, or with advance -1, is left to the
    // painter.
    for (const QChar c : text)
        if (c.unicode() >= Codes || Advance_[c.unicode()] < 0)
            return false;
    return true;
}

int FigureGlyphs::Width(const QString& text) const
{
    int width = 0;
    for (const QChar c : text)
        width += Advance_[c.unicode()];
    // The sum is in sixty-fourths and rounded half up: advances totalling 700 give (700 + 32) >> 6
    // = 11 pixels.
    return (width + 32) >> 6;  // rounded as the font metrics round
}

void FigureGlyphs::Draw(QPainter& painter, int x, int y, const QString& text) const
{
    if (text.isEmpty())
        return;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    int advance = 0;
    for (const QChar c : text) {
        glyphs << Glyph_[c.unicode()];
        // Positions are converted from sixty-fourths to pixels along a baseline at 0. The run is
        // then moved to its place by the point given to drawGlyphRun.
        positions << QPointF(advance / 64.0, 0);
        advance += Advance_[c.unicode()];
    }
    QGlyphRun run;
    run.setRawFont(Raw_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    // The baseline lies one ascent below y, as in TextOut.
    painter.drawGlyphRun(QPointF(x, y + painter.fontMetrics().ascent()), run);
}

void TextStamps::BeginFrame(const QFont& font)
{
    // Keys do not include the font, so a new font drops every stamp and fetches that font's glyph
    // table.
    if (!HaveFont_ || font != Font_) {
        Clear();
        Font_ = font;
        HaveFont_ = true;
        Figures_ = FigureGlyphs::For(font);
    }
    ++Frame_;
    // A stamp last drawn in frame 5 survives the starts of frames 6 and 7, where the difference is
    // at most 2, and is erased at the start of frame 8.
    for (auto it = Stamps_.begin(); it != Stamps_.end();)
        it = Frame_ - it->Frame > 2 ? Stamps_.erase(it) : std::next(it);
}

void TextStamps::Clear()
{
    Stamps_.clear();
}

void TextStamps::SetPainterOnly(bool painterOnly)
{
    PainterOnly_ = painterOnly;
    Clear();
}

StampedText::StampedText(QImage& image, TextStamps* stamps) : Stamps_(stamps)
{
    // Without pixel access Bits_ stays null, and Draw then paints every text.
    if (!Stamps_ || Stamps_->PainterOnly_ || image.isNull() || image.depth() != 32)
        return;
    Bits_ = reinterpret_cast<QRgb*>(image.bits());
    // Row step in pixels, because bytesPerLine may include padding beyond width times four.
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
    // The font is left out of the key because BeginFrame keeps one font per frame and clears the
    // stamps when it changes.
    TextStamps::Key key{text, edge, y, painter.pen().color().rgba(), rightAligned};
    // operator[] inserts a default stamp when the key is new, and its Frame of 0 marks it as not
    // yet drawn.
    TextStamps::Stamp& stamp = Stamps_->Stamps_[key];
    const bool known = stamp.Frame != 0;
    stamp.Frame = Stamps_->Frame_;
    // Pasting gives the same pixels as painting only when the pixels under the box are the ones
    // the text was first drawn over.
    if (known && stamp.Copyable && Same(stamp.Box, stamp.Under)) {
        Paste(stamp.Box, stamp.Over);
        return;
    }
    // The position is already known, so the text is painted again without measuring; the box's
    // pixels are still kept again below.
    if (known && !stamp.Copyable) {
        Paint(painter, stamp.X, y, text);
        return;
    }
    // Measured only once per key. For example, X = 100, y = 20, width 30 and height 12 give a cell
    // of (97, 17, 36 by 18), which is then clipped to the image.
    if (!known) {
        const QFontMetrics metrics = painter.fontMetrics();
        const FigureGlyphs* figures = Stamps_->Figures_.get();
        const int advance =
            figures && figures->Covers(text) ? figures->Width(text) : metrics.horizontalAdvance(text);
        stamp.X = rightAligned ? edge - advance : edge;
        const QRect cell(stamp.X - Margin, y - Margin, advance + 2 * Margin, metrics.height() + 2 * Margin);
        stamp.Box = cell & Bounds_;
    }
    const int x = stamp.X;
    // Under must be taken before painting and Over after, because a later paste replaces Under
    // with Over.
    Copy(stamp.Box, stamp.Under);
    Paint(painter, x, y, text);
    Copy(stamp.Box, stamp.Over);

    // Kept only when the text stayed clear of the box's edge (where the
    // edge lies inside the image): otherwise part of it may lie outside.
    const size_t w = size_t(stamp.Box.width()), h = size_t(std::max(stamp.Box.height(), 0));
    // Compares count pixels of Under and Over starting at a flat row-major index.
    const auto unchanged = [&](size_t from, size_t count) {
        return std::equal(stamp.Under.begin() + ptrdiff_t(from), stamp.Under.begin() + ptrdiff_t(from + count),
                          stamp.Over.begin() + ptrdiff_t(from));
    };
    // The box is kept for pasting only if the text changed none of its border pixels: the top and
    // bottom rows here, and the first and last pixel of each inner row below. An empty box passes.
    stamp.Copyable = h == 0 || (unchanged(0, w) && unchanged((h - 1) * w, w));
    for (size_t row = 1; row + 1 < h && stamp.Copyable; ++row)
        stamp.Copyable = unchanged(row * w, 1) && unchanged(row * w + w - 1, 1);
}

void StampedText::Paint(QPainter& painter, int x, int y, const QString& text) const
{
    const FigureGlyphs* figures = Stamps_->Figures_.get();
    // Covered texts use the checked glyph table, which draws the same pixels as TextOut.
    if (figures && figures->Covers(text))
        figures->Draw(painter, x, y, text);
    else
        TextOut(painter, x, y, text);
}

void StampedText::Copy(const QRect& box, std::vector<QRgb>& to) const
{
    // Appended row by row into the kept capacity: nothing is zeroed first.
    to.clear();
    to.reserve(size_t(box.width()) * size_t(std::max(box.height(), 0)));
    for (int row = 0; row < box.height(); ++row) {
        // Row addresses use the row step in pixels, so padding at the end of a row is never read.
        const QRgb* const from = Bits_ + (box.top() + row) * RowStep_ + box.left();
        to.insert(to.end(), from, from + box.width());
    }
}

bool StampedText::Same(const QRect& box, const std::vector<QRgb>& pixels) const
{
    // Compares row by row, since the box's rows are not next to each other in the image.
    for (int row = 0; row < box.height(); ++row)
        if (std::memcmp(&pixels[size_t(row) * size_t(box.width())], Bits_ + (box.top() + row) * RowStep_ + box.left(),
                        size_t(box.width()) * sizeof(QRgb)) != 0)
            return false;
    return true;
}

void StampedText::Paste(const QRect& box, const std::vector<QRgb>& pixels)
{
    // Writes each kept row back in place; the box lies inside the image because it was clipped to
    // Bounds_.
    for (int row = 0; row < box.height(); ++row)
        std::memcpy(Bits_ + (box.top() + row) * RowStep_ + box.left(), &pixels[size_t(row) * size_t(box.width())],
                    size_t(box.width()) * sizeof(QRgb));
}

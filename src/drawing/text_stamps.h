#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRawFont>
#include <QString>
#include <array>
#include <memory>
#include <vector>

// Texts made only of the characters of figures (digits, blanks, signs and
// the decimal point), laid out without the text shaper. Shaping a new
// figure costs several times more than blending its glyphs, and running
// figures are new at every redraw. For a font in which each of these
// characters is one glyph with an advance of its own whatever stands next
// to it, the shaper's layout is those glyphs side by side, and the painter
// draws them exactly as it draws the text. That is checked once per font:
// against the shaper's layout of every pair of characters and of a set of
// figures, and against the painter's own drawing of those figures pixel for
// pixel. A font that fails any check gets no layout here (For() gives
// null), and its texts are drawn by the painter.
class FigureGlyphs {
public:
    static std::shared_ptr<const FigureGlyphs> For(const QFont& font);

    bool Covers(const QString& text) const;
    // What QFontMetrics::horizontalAdvance gives for a covered text.
    int Width(const QString& text) const;
    // What TextOut draws for a covered text: its cell's top-left corner at
    // (x, y), in the painter's pen colour.
    void Draw(QPainter& painter, int x, int y, const QString& text) const;

private:
    static constexpr int Codes = 128;
    static std::shared_ptr<const FigureGlyphs> Build(const QFont& font);
    bool MatchesShaper(const QString& text, const QFont& font) const;
    bool MatchesPainter(const QFont& font) const;

    QRawFont Raw_;
    std::array<quint32, Codes> Glyph_{};
    std::array<int, Codes> Advance_{};  // in 1/64 pixel, -1 where not covered
};

// Text drawn into a 32-bit image again and again at the same place, such as
// the plot's titles, labels and figures at every redraw. Laying out and
// blending a text costs far more than copying its pixels, so the pixels a
// text left behind are kept together with the pixels it was drawn over.
// When the same text in the same colour and font is drawn at the same place
// over the very same pixels again, the kept result is copied in instead of
// drawing: the image ends up exactly as drawing would leave it. Anything
// else (other pixels under it, a new figure) is drawn and kept anew.
class TextStamps {
public:
    // Starts a redraw in `font`: every text until the next start is drawn
    // in it, untransformed, as what is kept assumes. Texts not drawn in this
    // redraw nor the one before are forgotten at the next start, so
    // changing figures do not pile up.
    void BeginFrame(const QFont& font);
    void Clear();
    int Size() const { return int(Stamps_.size()); }
    // Every text drawn by the painter and nothing kept: the picture as
    // drawing from scratch gives it, for comparing with the kept one.
    void SetPainterOnly(bool painterOnly);

private:
    friend class StampedText;
    struct Key {
        QString Text;
        int X = 0, Y = 0;  // the cell's left edge, or its right edge when RightAligned
        QRgb Color = 0;
        bool RightAligned = false;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed)
    {
        return qHashMulti(seed, key.Text, key.X, key.Y, key.Color, key.RightAligned);
    }
    struct Stamp {
        int X = 0;                // where the text's cell starts
        QRect Box;                // the pixels kept, inside the image
        std::vector<QRgb> Under;  // as they were before the text
        std::vector<QRgb> Over;   // as the text left them
        bool Copyable = false;    // false when the text reached the edge of its box
        unsigned Frame = 0;
    };
    QHash<Key, Stamp> Stamps_;
    std::shared_ptr<const FigureGlyphs> Figures_;
    QFont Font_;
    bool PainterOnly_ = false;
    bool HaveFont_ = false;
    unsigned Frame_ = 0;
};

// Draws texts with a painter on an image, through a TextStamps cache when
// one is given. Text is placed as TextOut places it: the top-left corner of
// its cell at (x, y), in the painter's pen colour and font.
class StampedText {
public:
    // The image must be the painter's device; its pixels are taken before
    // the painter is made, as a RasterPen takes them. Without `stamps`, or
    // on an image that is not 32-bit, every text is simply drawn.
    StampedText(QImage& image, TextStamps* stamps);

    void Out(QPainter& painter, int x, int y, const QString& text);
    void OutRightAligned(QPainter& painter, int xEnd, int y, const QString& text);

private:
    // x is the left edge, or the right edge when rightAligned; the text's
    // width is only measured when it has to be drawn.
    void Draw(QPainter& painter, int x, int y, const QString& text, bool rightAligned);
    void Paint(QPainter& painter, int x, int y, const QString& text) const;
    void Copy(const QRect& box, std::vector<QRgb>& to) const;
    bool Same(const QRect& box, const std::vector<QRgb>& pixels) const;
    void Paste(const QRect& box, const std::vector<QRgb>& pixels);

    TextStamps* Stamps_;
    QRgb* Bits_ = nullptr;
    qsizetype RowStep_ = 0;
    QRect Bounds_;
};

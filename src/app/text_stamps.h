#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <vector>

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
    // Starts a redraw in `font`. Texts not drawn in this redraw nor the one
    // before are forgotten at the next start, so changing figures do not
    // pile up.
    void BeginFrame(const QFont& font);
    void Clear();
    int Size() const { return int(Stamps_.size()); }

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
    QFont Font_;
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
    void Copy(const QRect& box, std::vector<QRgb>& to) const;
    bool Same(const QRect& box, const std::vector<QRgb>& pixels) const;
    void Paste(const QRect& box, const std::vector<QRgb>& pixels);

    TextStamps* Stamps_;
    QRgb* Bits_ = nullptr;
    qsizetype RowStep_ = 0;
    QRect Bounds_;
};

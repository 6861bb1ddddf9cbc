#include "report/hard_copy.h"

#include "acquisition/plot_frame.h"
#include "display/plot_renderer.h"
#include "state/acquisition_state.h"

namespace {

// The rim under the plot is the top two rows of the channel strip.
void PaintRim(QImage& strip, const QColor& color)
{
    for (int y = 0; y < 2 && y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            strip.setPixelColor(x, y, color);
}

// The frame holds the ground, grid and unit words; it is rebuilt for the
// scale in force and the plot drawn again over it.
void Redraw(AcquisitionState& s)
{
    if (s.LogScale == 1)
        DrawLogFrame(s, FrameSpectrum::With);
    else
        DrawLinearFrame(s, FrameSpectrum::With);
    RenderPlot(s);
}

// What the paper look replaces, kept to be put back exactly.
class ScreenLook {
public:
    explicit ScreenLook(AcquisitionState& s)
        : s_(s), blankPlot_(s.Bitmaps.BlankPlot.copy()), blankXAxis_(s.Bitmaps.BlankXAxis.copy()),
          textColor_(s.TextColor), backColor_(s.BackColor)
    {
    }
    ScreenLook(const ScreenLook&) = delete;
    ScreenLook& operator=(const ScreenLook&) = delete;

    ~ScreenLook()
    {
        s_.Bitmaps.BlankPlot = blankPlot_;
        s_.Bitmaps.BlankXAxis = blankXAxis_;
        s_.TextColor = textColor_;
        s_.BackColor = backColor_;
        Redraw(s_);
    }

private:
    AcquisitionState& s_;
    QImage blankPlot_, blankXAxis_;
    ColorRef textColor_, backColor_;
};

}  // namespace

bool PrintInPaperColours(AcquisitionState& s, const std::function<bool()>& print)
{
    const ScreenLook restore(s);
    s.Bitmaps.BlankPlot.fill(Qt::white);
    PaintRim(s.Bitmaps.BlankXAxis, Qt::white);
    PaintRim(s.Bitmaps.XAxisBitmap, Qt::white);
    s.TextColor = ColorBlack;
    s.BackColor = ColorWhite;
    Redraw(s);
    return print();
}

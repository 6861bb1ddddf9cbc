#include "display/cursor_rules.h"
#include "display/plot_renderer.h"
#include "display/spectrum_memories.h"
#include "display/view_controls.h"
#include "window/main_window.h"
#include "window/plot_box.h"

#include <QScrollBar>
#include <QTabWidget>
#include <limits>

// Handlers of the spectrum display: plot, view controls, cursor, memories.

std::function<void(int)> TForm1::RedrawIfAsked()
{
    return [this](int redraw) {
        if (redraw)
            PaintBox1Paint();
    };
}

void TForm1::PaintBox1MouseDown(Qt::MouseButton button, int x, int)
{
    ReadRoiTab();
    const bool roiPageShown = AXFM->currentWidget() == ROISet;
    OverLinkFor([button, x, roiPageShown](AcquisitionState& s, UsbBridge& b) {
        return int(ClickPlot(s, b, button, x, roiPageShown));
    }, RedrawIfAsked());
}

void TForm1::UpDown1Click(UpDownButton button)
{
    OverLinkFor([button](AcquisitionState& s, UsbBridge& b) { return int(StepFullScale(s, b, button)); },
             RedrawIfAsked());
}

void TForm1::AutoVfsClick()
{
    OverLinkFor([](AcquisitionState& s, UsbBridge& b) { return int(AutoFullScale(s, b)); }, RedrawIfAsked());
}

void TForm1::LogDispClick()
{
    OverLinkFor([](AcquisitionState& s, UsbBridge& b) { return int(ShowLogScale(s, b)); }, RedrawIfAsked());
}

void TForm1::ExpandClick()
{
    OverLinkFor([](AcquisitionState& s, UsbBridge& b) { return int(ExpandView(s, b)); }, RedrawIfAsked());
}

void TForm1::CompresClick()
{
    OverLinkFor([](AcquisitionState& s, UsbBridge& b) { return int(CompressView(s, b)); }, RedrawIfAsked());
}

void TForm1::ScrollBar1Scroll(ScrollCode code, int scrollPos)
{
    // The rule gives the bar's new position when the plot changed; the bar
    // follows once the rule has been applied.
    constexpr int PlotUnchanged = std::numeric_limits<int>::min();
    OverLinkFor(
        [code, scrollPos](AcquisitionState& s, UsbBridge& b) {
            int position = scrollPos;
            return ScrollView(s, b, code, position) ? position : PlotUnchanged;
        },
        [this, scrollPos](int position) {
            ScrollBar1->setSliderPosition(position == PlotUnchanged ? scrollPos : position);
            if (position != PlotUnchanged)
                PaintBox1Paint();
        });
}

void TForm1::SnapPeakClick()
{
    OverLinkFor([](AcquisitionState& s, UsbBridge& b) { return int(SnapCursorToPeak(s, b)); }, RedrawIfAsked());
}

void TForm1::McaMemClick()
{
    OverLink(
        [](AcquisitionState& s, UsbBridge& b) { ShowAnalyserSpectrum(s, b); },
        [this] { PaintBox1Paint(); });
}

void TForm1::Mem1SpecClick()
{
    ShowMemory(State_, SpectrumSource::Mem1);
    PaintBox1Paint();
}

void TForm1::Mem2SpecClick()
{
    ShowMemory(State_, SpectrumSource::Mem2);
    PaintBox1Paint();
}

void TForm1::Mem3SpecClick()
{
    ShowMemory(State_, SpectrumSource::Mem3);
    PaintBox1Paint();
}

void TForm1::OverLapONClick()
{
    ToggleSnapshot(State_, CheckedMemory());
    PaintBox1Paint();
}

void TForm1::PaintBox1Paint()
{
    RenderPlot(State_);
    PaintBox1->ShowChanges();
}

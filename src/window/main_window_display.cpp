#include "display/cursor_rules.h"
#include "display/plot_renderer.h"
#include "display/spectrum_memories.h"
#include "display/view_controls.h"
#include "window/main_window.h"
#include "window/plot_box.h"

#include <QTabWidget>

// Handlers of the spectrum display: plot, view controls, cursor, memories.

void TForm1::PaintBox1MouseDown(Qt::MouseButton button, int x, int)
{
    ReadRoiTab();
    if (ClickPlot(State_, *Bridge_, button, x, AXFM->currentWidget() == ROISet))
        PaintBox1Paint();
}

void TForm1::UpDown1Click(UpDownButton button)
{
    if (StepFullScale(State_, *Bridge_, button))
        PaintBox1Paint();
}

void TForm1::AutoVfsClick()
{
    if (AutoFullScale(State_, *Bridge_))
        PaintBox1Paint();
}

void TForm1::LogDispClick()
{
    if (ShowLogScale(State_, *Bridge_))
        PaintBox1Paint();
}

void TForm1::ExpandClick()
{
    if (ExpandView(State_, *Bridge_))
        PaintBox1Paint();
}

void TForm1::CompresClick()
{
    if (CompressView(State_, *Bridge_))
        PaintBox1Paint();
}

void TForm1::ScrollBar1Scroll(ScrollCode code, int& scrollPos)
{
    if (ScrollView(State_, *Bridge_, code, scrollPos))
        PaintBox1Paint();
}

void TForm1::SnapPeakClick()
{
    if (SnapCursorToPeak(State_, *Bridge_))
        PaintBox1Paint();
}

void TForm1::McaMemClick()
{
    ShowAnalyserSpectrum(State_, *Bridge_);
    PaintBox1Paint();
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

/*
 * Connects the main window's display controls to the view functions. Each handler with a body
 * repaints only when its function reports a change, and PaintBox1Paint renders the plot before
 * asking the widget to repaint.
 */
#include "app/main_window.h"
#include "app/plot_box.h"
#include "display/plot_renderer.h"
#include "display/view_controls.h"

// Handlers of the spectrum display: plot, view controls, cursor, memories.

void TForm1::PaintBox1MouseDown(Qt::MouseButton, int, int) {}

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

// scrollPos is passed by reference straight through to ScrollView.
void TForm1::ScrollBar1Scroll(ScrollCode code, int& scrollPos)
{
    if (ScrollView(State_, *Bridge_, code, scrollPos))
        PaintBox1Paint();
}

void TForm1::SnapPeakClick() {}

void TForm1::McaMemClick() {}

void TForm1::Mem1SpecClick() {}

void TForm1::Mem2SpecClick() {}

void TForm1::Mem3SpecClick() {}

void TForm1::OverLapONClick() {}

void TForm1::PaintBox1Paint()
{
    // Rendering runs before update(), so the repaint Qt schedules shows the state as it now
    // stands.
    RenderPlot(State_);
    PaintBox1->update();
}

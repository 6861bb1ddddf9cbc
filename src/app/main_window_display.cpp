#include "app/main_window.h"
#include "app/plot_box.h"
#include "display/plot_renderer.h"

// Handlers of the spectrum display: plot, view controls, cursor, memories.

void TForm1::PaintBox1MouseDown(Qt::MouseButton, int, int) {}

void TForm1::UpDown1Click(UpDownButton) {}

void TForm1::AutoVfsClick() {}

void TForm1::LogDispClick() {}

void TForm1::ExpandClick() {}

void TForm1::CompresClick() {}

void TForm1::ScrollBar1Scroll(ScrollCode, int&) {}

void TForm1::SnapPeakClick() {}

void TForm1::McaMemClick() {}

void TForm1::Mem1SpecClick() {}

void TForm1::Mem2SpecClick() {}

void TForm1::Mem3SpecClick() {}

void TForm1::OverLapONClick() {}

void TForm1::PaintBox1Paint()
{
    RenderPlot(State_);
    PaintBox1->update();
}

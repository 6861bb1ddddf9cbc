#include "acquisition/acquisition_tick.h"
#include "acquisition/run_control.h"
#include "app/main_window.h"

// Handlers of run control, the acquisition loop and the two set-up dialogs.

void TForm1::McaStartClick()
{
    PressMcaStart(State_, *Bridge_, Clock_->Now());
    PaintBox1Paint();
}

void TForm1::McaStopClick()
{
    PressMcaStop(State_, *Bridge_);
    PaintBox1Paint();
}

void TForm1::McaClearClick()
{
    PressMcaClear(State_, *Bridge_);
    PaintBox1Paint();
}

void TForm1::Button10Click() {}

void TForm1::SxfmStartClick() {}

void TForm1::SxfmStopClick() {}

void TForm1::SxfmClearClick() {}

void TForm1::Button7Click() {}

void TForm1::Timer1Timer()
{
    // The SXFM branch of the tick comes with SXFM mode; until then only MCA
    // runs start the timer.
    if (State_.AcqMode == 1)
        McaTick(State_, *Bridge_);
    PaintBox1Paint();
}


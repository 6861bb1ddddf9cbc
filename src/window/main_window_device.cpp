#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "window/main_window.h"

// Handlers of the analyser link: opening the analyser and setting its clock.

void TForm1::McaOpenClick()
{
    PressOpenMca(State_, *Bridge_);
}

void TForm1::ClockSYNC1Click()
{
    SyncAnalyserClock(State_, *Bridge_, Clock_->Now());
}

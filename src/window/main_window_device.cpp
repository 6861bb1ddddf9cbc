#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "window/main_window.h"

// Handlers of the analyser link: opening the analyser and setting its clock.

void TForm1::McaOpenClick()
{
    OverLink([](AcquisitionState& s, UsbBridge& b) { PressOpenMca(s, b); });
}

void TForm1::ClockSYNC1Click()
{
    const QDateTime now = Clock_->Now();
    OverLink([now](AcquisitionState& s, UsbBridge& b) { SyncAnalyserClock(s, b, now); });
}

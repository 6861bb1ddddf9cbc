#include "app/main_window.h"

// Handlers of run control, the acquisition loop and the two set-up dialogs.

void TForm1::McaStartClick() {}

void TForm1::McaStopClick() {}

void TForm1::McaClearClick() {}

void TForm1::Button10Click() {}

void TForm1::SxfmStartClick() {}

void TForm1::SxfmStopClick() {}

void TForm1::SxfmClearClick() {}

void TForm1::Button7Click() {}

void TForm1::Timer1Timer() {}


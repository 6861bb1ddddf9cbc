#include "app/main_window.h"

// Handlers of the analyser link: opening the analyser and setting its clock.

void TForm1::McaOpenClick() {}

void TForm1::ClockSYNC1Click() {}


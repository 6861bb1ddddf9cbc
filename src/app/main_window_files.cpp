#include "app/main_window.h"

// Handlers of the spectrum files.

void TForm1::Read1Click() {}

void TForm1::Write1Click() {}

void TForm1::Write2Click() {}


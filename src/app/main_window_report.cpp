#include "app/main_window.h"

// Handlers of printing.

void TForm1::PlotLptClick() {}

void TForm1::PrintSpecClick() {}


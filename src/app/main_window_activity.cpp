#include "app/main_window.h"

// Handlers of the activity calculation, its spectra and background.

void TForm1::BqCalic1Click() {}

void TForm1::BqCalicClick() {}

void TForm1::ExpertModeClick() {}

void TForm1::BGSubtruct1Click() {}

void TForm1::DataComp1Click() {}

void TForm1::SaveSpecClick() {}

void TForm1::ReadSpecClick() {}

void TForm1::BGfileClick() {}


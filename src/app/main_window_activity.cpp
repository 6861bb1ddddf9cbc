#include "app/main_window.h"

#include "display/spectrum_memories.h"

#include <QRadioButton>

// Handlers of the activity calculation, its spectra and background.

void TForm1::BqCalic1Click() {}

void TForm1::BqCalicClick() {}

void TForm1::ExpertModeClick() {}

void TForm1::BGSubtruct1Click() {}

void TForm1::DataComp1Click() {}

void TForm1::SaveSpecClick()
{
    Write1Click();
}

void TForm1::ReadSpecClick()
{
    PrepareSampleRead(State_);
    ShowMemory(State_, SpectrumSource::Mem1);
    Mem1Spec->setChecked(true);
    ReadChosenFile();
    PaintBox1Paint();
}

void TForm1::BGfileClick()
{
    ShowMemory(State_, SpectrumSource::Mem2);
    Mem2Spec->setChecked(true);
    RememberBackground(State_, ReadChosenFile());
    PaintBox1Paint();
}


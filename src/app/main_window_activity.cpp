#include "app/main_window.h"

#include "activity/activity_calculation.h"
#include "activity/spectrum_operations.h"

// Handlers of the activity calculation, its spectra and background.

void TForm1::BqCalic1Click()
{
    const bool calculated = CalculateActivity(State_, [this](AcquisitionState& state) {
        if (state.BgLoaded == 1)
            return false;  // the remembered background file is not read yet
        // The file dialog lands in the checked memory, Mem2.
        ShowReadouts();
        Read1Click();
        return true;
    });
    if (!calculated) {
        PaintBox1Paint();
        return;
    }
    PaintBox1Paint();
    State_.BqValid = 1;
    PaintBox1Paint();
}

void TForm1::BqCalicClick()
{
    BqCalic1Click();
    ExpandClick();
    PaintBox1Paint();
}

void TForm1::ExpertModeClick()
{
    Recalculate(State_);
    PaintBox1Paint();
}

void TForm1::BGSubtruct1Click()
{
    if (SubtractBackground(State_))
        PaintBox1Paint();
}

void TForm1::DataComp1Click()
{
    CompressChannels(State_);
    PaintBox1Paint();
}

void TForm1::SaveSpecClick() {}

void TForm1::ReadSpecClick() {}

void TForm1::BGfileClick() {}

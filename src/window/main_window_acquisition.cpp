#include "acquisition/acquisition_tick.h"
#include "acquisition/run_control.h"
#include "acquisition/sxfm_control.h"
#include "acquisition/sxfm_tick.h"
#include "window/main_window.h"
#include "window/mca_setup_dialog.h"
#include "window/plot_box.h"
#include "window/sxfm_setup_dialog.h"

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

void TForm1::Button10Click()
{
    PrepareMcaSetup(State_);
    TXMCA1SetUp RIDO1SetUp(State_.McaSettings, this);
    if (RIDO1SetUp.exec() != QDialog::Accepted)
        return;
    ApplyMcaSetup(State_, *Bridge_);
    PaintBox1Paint();
}

void TForm1::SxfmStartClick()
{
    PressSxfmStart(State_, *Bridge_);
    PaintBox1->ShowChanges();
}

void TForm1::SxfmStopClick()
{
    PressSxfmAbort(State_, *Bridge_);
}

void TForm1::SxfmClearClick()
{
    PressSxfmClear(State_, *Bridge_);
    PaintBox1Paint();
}

void TForm1::Button7Click()
{
    PrepareSxfmSetup(State_);
    TSXFMSetUp SXFMSetUp(State_.SxfmSettings, this);
    if (SXFMSetUp.exec() != QDialog::Accepted)
        return;
    ApplySxfmSetup(State_, *Bridge_);
    PaintBox1Paint();
}

void TForm1::Timer1Timer()
{
    if (State_.AcqMode != 1) {
        SxfmTick(State_, *Bridge_);  // draws the analyser's own trace itself
        PaintBox1->ShowChanges();
        return;
    }
    McaTick(State_, *Bridge_);
    PaintBox1Paint();
}


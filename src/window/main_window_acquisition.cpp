#include "acquisition/acquisition_tick.h"
#include "acquisition/run_control.h"
#include "acquisition/sxfm_control.h"
#include "acquisition/sxfm_tick.h"
#include "device/analyser_link.h"
#include "window/main_window.h"
#include "window/mca_setup_dialog.h"
#include "window/plot_box.h"
#include "window/sxfm_setup_dialog.h"

#include <QTimer>

// Handlers of run control, the acquisition loop and the two set-up dialogs.

void TForm1::McaStartClick()
{
    const QDateTime now = Clock_->Now();
    OverLink(
        [now](AcquisitionState& s, UsbBridge& b) { PressMcaStart(s, b, now); },
        [this] { PaintBox1Paint(); });
}

void TForm1::McaStopClick()
{
    OverLink(
        [](AcquisitionState& s, UsbBridge& b) { PressMcaStop(s, b); },
        [this] { PaintBox1Paint(); });
}

void TForm1::McaClearClick()
{
    OverLink(
        [](AcquisitionState& s, UsbBridge& b) { PressMcaClear(s, b); },
        [this] { PaintBox1Paint(); });
}

void TForm1::Button10Click()
{
    PrepareMcaSetup(State_);
    TXMCA1SetUp RIDO1SetUp(State_.McaSettings, this);
    if (RIDO1SetUp.exec() != QDialog::Accepted)
        return;
    OverLink(
        [](AcquisitionState& s, UsbBridge& b) { ApplyMcaSetup(s, b); },
        [this] { PaintBox1Paint(); });
}

void TForm1::SxfmStartClick()
{
    OverLink(
        [](AcquisitionState& s, UsbBridge& b) { PressSxfmStart(s, b); },
        [this] { PaintBox1->ShowChanges(); });
}

void TForm1::SxfmStopClick()
{
    OverLink([](AcquisitionState& s, UsbBridge& b) { PressSxfmAbort(s, b); });
}

void TForm1::SxfmClearClick()
{
    OverLink(
        [](AcquisitionState& s, UsbBridge& b) { PressSxfmClear(s, b); },
        [this] { PaintBox1Paint(); });
}

void TForm1::Button7Click()
{
    PrepareSxfmSetup(State_);
    TSXFMSetUp SXFMSetUp(State_.SxfmSettings, this);
    if (SXFMSetUp.exec() != QDialog::Accepted)
        return;
    OverLink(
        [](AcquisitionState& s, UsbBridge& b) { ApplySxfmSetup(s, b); },
        [this] { PaintBox1Paint(); });
}

void TForm1::Timer1Timer()
{
    // Ticks do not pile up: while the link is still busy with what came
    // before, this one starts nothing, and one tick follows as soon as the
    // link is free, so the spectrum refreshes as fast as the link allows.
    if (Link_->Busy()) {
        TickMissed_ = true;
        return;
    }
    TickMissed_ = false;
    if (State_.AcqMode != 1) {
        OverLink(
            [](AcquisitionState& s, UsbBridge& b) { SxfmTickExchanges(s, b); },
            [this] {
                DrawSxfmPlot(State_);  // the analyser's own trace, not the plot
                PaintBox1->ShowChanges();
                CatchUpTick();
            });
        return;
    }
    OverLink(
        [](AcquisitionState& s, UsbBridge& b) { McaTick(s, b); },
        [this] {
            PaintBox1Paint();
            CatchUpTick();
        });
}

void TForm1::CatchUpTick()
{
    if (!TickMissed_)
        return;
    // After the readouts, which may have stopped the timer.
    QTimer::singleShot(0, this, [this] {
        if (Timer1->isActive())
            Timer1Timer();
    });
}

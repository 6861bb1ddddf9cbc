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
    if (const std::optional<QString> refused = QcRefusal()) {
        State_.Readouts.Edit1 = *refused;
        ShowReadouts();
        return;
    }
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

// The set-up dialogs edit a copy of their settings and hand it over when
// they close, whichever way (the MCA dialog stores its fields on every
// close); only "Ok" sends the settings to the analyser. So a tick under
// way while the dialog is open reads against the settings it was started
// with, and the new ones take their turn after it.
void TForm1::Button10Click()
{
    McaSettingsRecord edited = PreparedMcaSettings(State_);
    TXMCA1SetUp RIDO1SetUp(edited, this);
    const bool accepted = RIDO1SetUp.exec() == QDialog::Accepted;
    if (!accepted) {
        Change([edited](AcquisitionState& s) { s.McaSettings = edited; });
        return;
    }
    OverLink(
        [edited](AcquisitionState& s, UsbBridge& b) {
            s.McaSettings = edited;
            ApplyMcaSetup(s, b);
        },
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
    SxfmSettingsRecord edited = PreparedSxfmSettings(State_);
    TSXFMSetUp SXFMSetUp(edited, this);
    const bool accepted = SXFMSetUp.exec() == QDialog::Accepted;
    // The channel count is cut to what a bank holds even when cancelled.
    auto handOver = [edited](AcquisitionState& s) {
        PrepareSxfmSetup(s);
        s.SxfmSettings = edited;
    };
    if (!accepted) {
        Change(handOver);
        return;
    }
    OverLink(
        [handOver](AcquisitionState& s, UsbBridge& b) {
            handOver(s);
            ApplySxfmSetup(s, b);
        },
        [this] { PaintBox1Paint(); });
}

void TForm1::UseLinkOptions(const AppOptions& options)
{
    // Taken by the next open; an open link keeps its latency timer.
    Change([ms = options.LatencyTimerMs](AcquisitionState& s) { s.Link.LatencyTimerMs = ms; });
    Pace_.SetShare(options.CpuSharePercent / 100);
}

void TForm1::TickWhenAllowed()
{
    // The timer's pace, and a reading that follows one the timer could not
    // start, as long as the readings keep within their share of a core;
    // beyond it the next one waits until they do. A reading that waits has
    // its time: PaceTimer_ starts it then.
    if (PaceTimer_->isActive()) {
        TickMissed_ = true;
        return;
    }
    const auto wait = Pace_.WaitBeforeNext(ReadingPace::Clock::now(), ProcessCpuTime());
    if (wait > ReadingPace::Clock::duration::zero()) {
        TickMissed_ = true;
        PaceTimer_->start(int(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
        return;
    }
    Timer1Timer();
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
    PaceTimer_->stop();
    Pace_.Started(ReadingPace::Clock::now(), ProcessCpuTime());
    auto tick = [this](std::function<void(AcquisitionState&, UsbBridge&)> rule, std::function<void()> then) {
        Link_->SubmitTick(
            [rule = std::move(rule)](AcquisitionState& s, UsbBridge& b) {
                // A tick that gave way to a command comes again after it;
                // when that command ended the run ("Stop"), it has nothing
                // left to read and must not start the timer again.
                if (s.Timer1Enabled)
                    rule(s, b);
                return 0;
            },
            [this, then = std::move(then)](int) {
                then();
                ShowReadouts();
            });
    };
    if (State_.AcqMode != 1) {
        tick([](AcquisitionState& s, UsbBridge& b) { SxfmTickExchanges(s, b); },
             [this] {
                 DrawSxfmPlot(State_);  // the analyser's own trace, not the plot
                 PaintBox1->ShowChanges();
                 CatchUpTick();
             });
        return;
    }
    tick([](AcquisitionState& s, UsbBridge& b) { McaTick(s, b); },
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
            TickWhenAllowed();
    });
}

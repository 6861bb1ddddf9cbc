#include "device/analyser_link.h"
#include "device/channel_readout.h"
#include "display/cursor_rules.h"
#include "display/plot_renderer.h"
#include "display/spectrum_memories.h"
#include "display/view_controls.h"
#include "window/main_window.h"
#include "window/plot_box.h"

#include <QScrollBar>
#include <QTabWidget>
#include <limits>

// Handlers of the spectrum display: plot, view controls, cursor, memories.

void TForm1::ReadViewStatus()
{
    // During a run the analyser owns the view: its status, read right after
    // the command, shows the command's effect without waiting for the next
    // tick's block reads. A read, like a tick's: closing drops it.
    Link_->SubmitTick(
        [](AcquisitionState& s, UsbBridge& b) {
            return int(AnalyserOwnsView(s) && ReadStatus(s, b) && ApplyStatusToView(s));
        },
        [this](int changed) {
            if (changed)
                PaintBox1Paint();
            ShowReadouts();
            CatchUpTick();
        });
}

std::function<void(int)> TForm1::RedrawIfAsked()
{
    return [this](int redraw) {
        if (redraw)
            PaintBox1Paint();
    };
}

void TForm1::PaintBox1MouseDown(Qt::MouseButton button, int x, int)
{
    // The ROI page as it was at the click, not as it is when the click's
    // turn comes: the click may write the tab's channel fields.
    const RoiTabControls tab = RoiTabOnWidgets();
    const bool roiPageShown = AXFM->currentWidget() == ROISet;
    ++RoiTabQueued_;
    OverLinkFor(
        [button, x, roiPageShown, tab](AcquisitionState& s, UsbBridge& b) {
            s.Readouts.RoiTab = tab;
            return int(ClickPlot(s, b, button, x, roiPageShown));
        },
        [this](int redraw) {
            --RoiTabQueued_;
            if (redraw)
                PaintBox1Paint();
        });
    ReadViewStatus();
}

void TForm1::UpDown1Click(UpDownButton button)
{
    OverLinkFor([button](AcquisitionState& s, UsbBridge& b) { return int(StepFullScale(s, b, button)); },
             RedrawIfAsked());
    ReadViewStatus();
}

void TForm1::AutoVfsClick()
{
    OverLinkFor([](AcquisitionState& s, UsbBridge& b) { return int(AutoFullScale(s, b)); }, RedrawIfAsked());
    ReadViewStatus();
}

void TForm1::LogDispClick()
{
    OverLinkFor([](AcquisitionState& s, UsbBridge& b) { return int(ShowLogScale(s, b)); }, RedrawIfAsked());
    ReadViewStatus();
}

// Expand and compress read the analyser's new window themselves.
void TForm1::ExpandClick()
{
    OverLinkFor([](AcquisitionState& s, UsbBridge& b) { return int(ExpandView(s, b)); }, RedrawIfAsked());
}

void TForm1::CompresClick()
{
    OverLinkFor([](AcquisitionState& s, UsbBridge& b) { return int(CompressView(s, b)); }, RedrawIfAsked());
}

void TForm1::ScrollBar1Scroll(ScrollCode code, int scrollPos)
{
    // The rule gives the bar's new position when the plot changed; the bar
    // follows once the rule has been applied.
    constexpr int PlotUnchanged = std::numeric_limits<int>::min();
    OverLinkFor(
        [code, scrollPos](AcquisitionState& s, UsbBridge& b) {
            int position = scrollPos;
            return ScrollView(s, b, code, position) ? position : PlotUnchanged;
        },
        [this, scrollPos](int position) {
            ScrollBar1->setSliderPosition(position == PlotUnchanged ? scrollPos : position);
            if (position != PlotUnchanged)
                PaintBox1Paint();
        });
    ReadViewStatus();
}

void TForm1::SnapPeakClick()
{
    OverLinkFor([](AcquisitionState& s, UsbBridge& b) { return int(SnapCursorToPeak(s, b)); }, RedrawIfAsked());
    ReadViewStatus();
}

void TForm1::McaMemClick()
{
    OverLink(
        [](AcquisitionState& s, UsbBridge& b) { ShowAnalyserSpectrum(s, b); },
        [this] { PaintBox1Paint(); });
}

void TForm1::Mem1SpecClick()
{
    Change([](AcquisitionState& s) { ShowMemory(s, SpectrumSource::Mem1); }, [this] { PaintBox1Paint(); });
}

void TForm1::Mem2SpecClick()
{
    Change([](AcquisitionState& s) { ShowMemory(s, SpectrumSource::Mem2); }, [this] { PaintBox1Paint(); });
}

void TForm1::Mem3SpecClick()
{
    Change([](AcquisitionState& s) { ShowMemory(s, SpectrumSource::Mem3); }, [this] { PaintBox1Paint(); });
}

void TForm1::OverLapONClick()
{
    const SpectrumSource selected = CheckedMemory();
    Change([selected](AcquisitionState& s) { ToggleSnapshot(s, selected); }, [this] { PaintBox1Paint(); });
}

void TForm1::PaintBox1Paint()
{
    RenderPlot(State_);
    PaintBox1->ShowChanges();
}

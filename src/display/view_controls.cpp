#include "display/view_controls.h"

#include "acquisition/plot_frame.h"
#include "device/analyser_commands.h"
#include "device/channel_readout.h"
#include "display/view_rules.h"
#include "display/zoom_rules.h"
#include "state/acquisition_state.h"

namespace {

void RedrawFrameForScale(AcquisitionState& s)
{
    if (s.LogScale == 1)
        DrawLogFrame(s, FrameSpectrum::With);
    else
        DrawLinearFrame(s, FrameSpectrum::With);
}

ViewWindow CurrentWindow(const AcquisitionState& s)
{
    return {s.DisplayLowChannel, s.DisplayHighChannel, s.CursorChannel};
}

// After the program moved the window itself: the status record agrees with
// it (later readings of the window take it from there), the read-outs and
// both frames follow.
bool TakeLocalWindow(AcquisitionState& s, ViewWindow w)
{
    s.DisplayLowChannel = w.Low;
    s.DisplayHighChannel = w.High;
    s.CursorChannel = w.Cursor;
    s.DeviceStatus.SetStatusLowCh(std::int16_t(w.Low));
    s.DeviceStatus.SetStatusHighCh(std::int16_t(w.High));
    ShowWindowReadouts(s);
    DrawChannelAxis(s);
    RedrawFrameForScale(s);
    return true;
}

// "<< >>" and ">> <<" on the analyser: after it has accepted the command,
// its status tells the new window (unless the record is garbled).
bool SendWindowCommand(AcquisitionState& s, UsbBridge& bridge, ViewCommand command)
{
    if (SendViewCommand(s, bridge, command) && ReadStatus(s, bridge) && TakeStatusWindow(s))
        DrawChannelAxis(s);
    return false;
}

}  // namespace

bool AnalyserOwnsView(const AcquisitionState& s)
{
    return s.DeviceOpen == 1 && s.Running == 1;
}

bool ShowLogScale(AcquisitionState& s, UsbBridge& bridge)
{
    s.LogScale = 1;
    if (!AnalyserOwnsView(s)) {
        DrawLogFrame(s, FrameSpectrum::With);
        return true;
    }
    if (SendViewCommand(s, bridge, ViewCommand::LogDisplay))
        DrawLogFrame(s, FrameSpectrum::With);
    return false;
}

bool AutoFullScale(AcquisitionState& s, UsbBridge& bridge)
{
    s.LogScale = 0;
    if (!AnalyserOwnsView(s)) {
        s.PeakCount = PeakInWindow(s);
        s.VfsIndex = AutoFullScaleIndex(s.PeakCount);
        DrawLinearFrame(s, FrameSpectrum::With);
        return true;
    }
    // The last readout's peak over the whole spectrum decides.
    if (SendFullScale(s, bridge, AutoFullScaleIndex(s.PeakCount)))
        DrawLinearFrame(s, FrameSpectrum::With);
    return false;
}

bool StepFullScale(AcquisitionState& s, UsbBridge& bridge, UpDownButton button)
{
    const bool up = button == UpDownButton::Next;
    const bool atEnd = up ? s.VfsIndex <= VfsIndexMin : s.VfsIndex >= VfsIndexMax;
    if (atEnd) {
        // Nothing is sent at either end. Locally the click still means "a
        // linear scale", so the frame follows instead of leaving a linear
        // trace on the logarithmic grid; the analyser keeps its own.
        if (AnalyserOwnsView(s) || s.LogScale == 0)
            return false;
        s.LogScale = 0;
        DrawLinearFrame(s, FrameSpectrum::With);
        return true;
    }
    s.LogScale = 0;
    const int next = up ? s.VfsIndex - 1 : s.VfsIndex + 1;
    if (!AnalyserOwnsView(s)) {
        s.VfsIndex = next;
        DrawLinearFrame(s, FrameSpectrum::With);
        return true;
    }
    if (SendViewCommand(s, bridge, up ? ViewCommand::FullScaleDown : ViewCommand::FullScaleUp)) {
        s.VfsIndex = next;
        DrawLinearFrame(s, FrameSpectrum::With);
    }
    return false;
}

bool ExpandView(AcquisitionState& s, UsbBridge& bridge)
{
    if (AnalyserOwnsView(s))
        return SendWindowCommand(s, bridge, ViewCommand::Expand);
    return TakeLocalWindow(s, ExpandWindow(CurrentWindow(s), s.ChannelCount));
}

bool CompressView(AcquisitionState& s, UsbBridge& bridge)
{
    if (AnalyserOwnsView(s))
        return SendWindowCommand(s, bridge, ViewCommand::Compress);
    return TakeLocalWindow(s, CompressWindow(CurrentWindow(s), s.ChannelCount));
}

bool ScrollView(AcquisitionState& s, UsbBridge& bridge, ScrollCode code, int& scrollPos)
{
    const int direction = code == ScrollCode::LineLeft ? -1 : code == ScrollCode::LineRight ? +1 : 0;
    if (AnalyserOwnsView(s)) {
        SendViewCommand(s, bridge,
                        direction < 0   ? ViewCommand::ScrollLeft
                        : direction > 0 ? ViewCommand::ScrollRight
                                        : ViewCommand::OtherScroll);
        return false;
    }
    scrollPos += direction * ViewScrollStep;
    const ViewWindow w = ScrollWindow(CurrentWindow(s), s.ChannelCount, direction);
    s.DisplayLowChannel = w.Low;
    s.DisplayHighChannel = w.High;
    s.CursorChannel = w.Cursor;
    s.Readouts.Edit1 = QString::number(scrollPos);
    ShowWindowReadouts(s);
    DrawChannelAxis(s);
    return true;
}

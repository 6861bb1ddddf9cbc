#include "acquisition/run_control.h"

#include "acquisition/plot_frame.h"
#include "acquisition/stalled_run.h"
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "state/acquisition_state.h"

void PressMcaStart(AcquisitionState& state, UsbBridge& bridge, const QDateTime& now)
{
    // Taken from the clock's fields rather than from a formatted date text,
    // so the stamp does not depend on the system's date format. The run's
    // date belongs to the analyser's header, so the run shown again through
    // "MCA" is saved with it.
    const QDate date = now.date();
    const QTime time = now.time();
    state.McaHeader.SetAcqDate(date.year(), date.month(), date.day());
    state.McaHeader.SetAcqTime(time.hour(), time.minute(), time.second());
    state.ShownHeader = state.McaHeader;
    state.BqValid = 0;
    state.RoiTable[1].On = 0;
    state.RoiTable[2].On = 0;
    state.ShownName = QStringLiteral("MCA");

    if (state.DeviceCount == 0 && OpenAnalyser(state, bridge, 0))
        state.Readouts.Edit1 = QString::number(state.DeviceCount);

    ResetStallWatch(state);
    StartMca(state, bridge);
    DrawLogFrame(state, FrameSpectrum::With);
}

void PressMcaStop(AcquisitionState& state, UsbBridge& bridge)
{
    StopAcquisition(state, bridge);
}

void PressMcaClear(AcquisitionState& state, UsbBridge& bridge)
{
    ClearMca(state, bridge);
}

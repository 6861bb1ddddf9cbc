/*
 * Handlers for the run buttons of the SXFM tab, each a thin layer over the analyser commands.
 * Start first opens the analyser when none has been counted, Abort sends only while Running is 1,
 * and Clear afterwards refreshes the scan count shown.
 */
#include "acquisition/sxfm_control.h"

#include "acquisition/plot_frame.h"
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "state/acquisition_state.h"

void PressSxfmStart(AcquisitionState& state, UsbBridge& bridge)
{
    if (state.DeviceCount == 0 && OpenAnalyser(state, bridge, 0))
        state.Readouts.Edit1 = QString::number(state.DeviceCount);
    StartSxfm(state, bridge);
    DrawLogFrame(state, FrameSpectrum::With);
}

void PressSxfmAbort(AcquisitionState& state, UsbBridge& bridge)
{
    if (state.Running == 1)
        StopAcquisition(state, bridge);
}

void PressSxfmClear(AcquisitionState& state, UsbBridge& bridge)
{
    ClearSxfm(state, bridge);
    state.Readouts.Edit4 = QString::number(state.ScanCount);
}

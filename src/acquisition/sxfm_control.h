#pragma once

class AcquisitionState;
class UsbBridge;

// The three run buttons of the "SXFM Mode" tab.

// "Start": opens the analyser if no listing has found one yet, starts
// SXFM scanning and draws the logarithmic frame. An acknowledged start runs
// the timer at the SXFM refresh interval and counts scans from 0.
void PressSxfmStart(AcquisitionState& state, UsbBridge& bridge);

// "Abort": stops a run that is going on; sends nothing otherwise.
void PressSxfmAbort(AcquisitionState& state, UsbBridge& bridge);

// "Clear": the scan count and both banks are cleared at once, the shown
// spectrum when the analyser acknowledges; Edit4 shows the count (0) in
// any case. The caller redraws the plot.
void PressSxfmClear(AcquisitionState& state, UsbBridge& bridge);

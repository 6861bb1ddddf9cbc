#pragma once

class AcquisitionState;
class UsbBridge;

// What the status field shows while the analyser does not answer a tick.
inline constexpr const char* NoReplyMessage = "Error ! MCA no reply";

// One tick of the acquisition timer in MCA mode: reads the spectrum and
// the status, takes over the analyser's view, ends the run when its real
// time has reached the preset, and computes count rate, real, live and
// dead time. The caller redraws the plot afterwards.
void McaTick(AcquisitionState& state, UsbBridge& bridge);

// The figures of a running acquisition from the last spectrum sum and
// status: count rate in kcps over the time since the previous poll, real,
// live and dead time.
void UpdateRunFigures(AcquisitionState& state);

#pragma once

#include "device/usb_bridge.h"

class AcquisitionState;

// Finding and opening the analyser.

inline constexpr int OpenLatencyMilliseconds = 6;
inline constexpr int OpenTimeoutMilliseconds = 3000;

// Lists the attached bridges by serial number, opens the one at `index` and
// prepares it (reset, latency timer, time-outs, purge). DeviceCount takes
// the number listed whenever the listing itself works; the handle goes into
// DeviceHandles[index] only when the open succeeds, so a failed second open
// never spoils a handle that works.
bool OpenAnalyser(AcquisitionState& state, UsbBridge& bridge, int index);

// The set-up after an open: reset, latency timer, time-outs, purge. False
// when the reset or the latency timer fails.
bool SetUpLink(UsbBridge& bridge, UsbBridge::Handle handle);

// The "OpenMCA" button: the first successful open shows the device count in
// Edit2 and enables the six run buttons; a failure shows "Error". Once a
// listing has found analysers, a press only repeats the open sequence.
void PressOpenMca(AcquisitionState& state, UsbBridge& bridge);

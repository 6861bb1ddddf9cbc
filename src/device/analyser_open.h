#pragma once

#include "device/usb_bridge.h"
#include "state/link_watch.h"

class AcquisitionState;

// Finding and opening the analyser.

inline constexpr int OpenLatencyMilliseconds = DefaultLatencyTimerMs;
inline constexpr int OpenTimeoutMilliseconds = 3000;

// What the status field says after "OpenMCA" when the bridge kept another
// latency timer than the one asked for: the link works, each reply waits
// longer for its last packet (stderr says which value it kept).
inline constexpr const char* LatencyTimerKeptMessage = "Error ! MCA latency timer not set";

// Lists the attached bridges by serial number, opens the one at `index` and
// prepares it (reset, latency timer, time-outs, purge). DeviceCount takes
// the number listed whenever the listing itself works; the handle goes into
// DeviceHandles[index] only when the open succeeds, so a failed second open
// never spoils a handle that works.
bool OpenAnalyser(AcquisitionState& state, UsbBridge& bridge, int index);

// The set-up after an open: reset, the latency timer link.LatencyTimerMs,
// time-outs, purge. False when the reset or the latency timer fails; a
// latency timer the bridge could not set (BridgeSettingKept) is no failure
// and sets link.LatencyTimerKept.
bool SetUpLink(UsbBridge& bridge, UsbBridge::Handle handle, LinkWatch& link);

// The "OpenMCA" button: the first successful open shows the device count in
// Edit2 and enables the six run buttons; a failure shows "Error". Once a
// listing has found analysers, a press only repeats the open sequence. An
// open whose latency timer was not set says so in Edit1.
void PressOpenMca(AcquisitionState& state, UsbBridge& bridge);

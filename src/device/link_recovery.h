#pragma once

#include "device/usb_bridge.h"

class AcquisitionState;

// Keeping a run alive when the link to the analyser goes away and comes
// back: the cable pulled and plugged in again, the tty gone and back.

inline constexpr const char* LinkLostMessage = "Error ! MCA link lost";
inline constexpr const char* AnalyserRestartedMessage = "Error ! MCA restarted";

// After a tick whose reads failed: when the open handle itself no longer
// works (not merely a silent analyser), the link is marked lost and the
// status field says so. Returns whether the link is lost.
bool NoteLinkLoss(AcquisitionState& state, UsbBridge& bridge);

// At the start of a tick. True when the link works and the tick may read.
// While the link is lost, tries once, without waiting for a device to
// appear, to open the same analyser again and set the link up. When it is
// back, its status is read: if its real time went on, the run goes on from
// the next tick and the status field gets back what it held; if its real
// time went backwards the analyser has restarted, so the timer stops,
// Running goes to 0 and what was shown stays until the operator acts.
bool LinkReady(AcquisitionState& state, UsbBridge& bridge);

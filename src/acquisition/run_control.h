#pragma once

#include <QDateTime>

class AcquisitionState;
class UsbBridge;

// The three buttons of the "  MCA " tab. None of them changes which
// controls are enabled; each ends with a redraw of the plot by its caller.

// "Start": the shown spectrum becomes the analyser's, stamped with the
// start time `now`; activity results and the two ROIs the activity
// calculation switched on are cleared; the analyser is opened if no listing
// has found one yet, then started; the logarithmic frame is drawn. A start
// that the analyser does not acknowledge leaves the timer off.
void PressMcaStart(AcquisitionState& state, UsbBridge& bridge, const QDateTime& now);

// "Stop": stops the run when the analyser acknowledges.
void PressMcaStop(AcquisitionState& state, UsbBridge& bridge);

// "Clear": clears the analyser's spectrum and, when acknowledged, ours.
void PressMcaClear(AcquisitionState& state, UsbBridge& bridge);

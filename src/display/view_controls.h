#pragma once

#include "state/scroll_code.h"

class AcquisitionState;
class UsbBridge;

// The view controls: "LOG", "Auto", the VFS arrows, "<< >>", ">> <<" and
// the scroll bar. While the analyser is open and running it owns the view:
// a control only sends its view command and the next status read brings
// the change back. Otherwise the control changes the view itself.
//
// Each returns true when the plot must be redrawn now; on the analyser's
// path the next tick redraws it.

// True while the analyser owns the view.
bool AnalyserOwnsView(const AcquisitionState& state);

bool ShowLogScale(AcquisitionState& state, UsbBridge& bridge);
bool AutoFullScale(AcquisitionState& state, UsbBridge& bridge);
// The up arrow selects the next smaller full scale, the down arrow the next
// larger; the index stops at 1 and at 22 and never wraps.
bool StepFullScale(AcquisitionState& state, UsbBridge& bridge, UpDownButton button);
bool ExpandView(AcquisitionState& state, UsbBridge& bridge);
bool CompressView(AcquisitionState& state, UsbBridge& bridge);
// scrollPos is the bar's proposed position; a line click moves it by ten.
bool ScrollView(AcquisitionState& state, UsbBridge& bridge, ScrollCode code, int& scrollPos);

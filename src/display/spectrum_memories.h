#pragma once

#include "files/spectrum_files.h"

class AcquisitionState;
class UsbBridge;

// The memory buttons "MCA", "Mem1".."Mem3" and "SnapShot". Each returns
// after changing the state; the caller redraws the plot.

// Shows memory Mem1..Mem3: its title, header and channel count, its counts
// over the first channels of the shown spectrum (the rest keep what they
// held) and the header's times, calibration and ROIs. The window, cursor
// and scale stay.
void ShowMemory(AcquisitionState& state, SpectrumSource memory);

// "MCA": the analyser's header and title; with the analyser open, its
// spectrum and status are read as at the end of a run. Without it the shown
// counts stay what they were.
void ShowAnalyserSpectrum(AcquisitionState& state, UsbBridge& bridge);

// "SnapShot": freezes the trace now drawn as the overlay of the selected
// source, or hides that overlay when it is shown.
void ToggleSnapshot(AcquisitionState& state, SpectrumSource selected);

#pragma once

class AcquisitionState;
class SpectrumHeader;

// Makes a spectrum's header the state in force when that spectrum is shown:
// its times, its energy calibration (when it carries one) and the limits
// and colours of the sixteen ROIs. The channel count is each caller's own
// business, and the ROIs' on/off state and labels stay as they are.
void TakeOverHeader(const SpectrumHeader& header, AcquisitionState& state);

// The times and the calibration alone, for a spectrum shown under ROIs of
// its own.
void TakeOverTimesAndCalibration(const SpectrumHeader& header, AcquisitionState& state);

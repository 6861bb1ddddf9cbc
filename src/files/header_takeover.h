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

// The header carries an energy calibration: its marker is not 1.0 and its
// gain and offset are finite numbers. A calibration that is no number
// (NaN, infinite) would reach every energy and export, so it counts as none.
bool HeaderCalibrated(const SpectrumHeader& header);
// The marker says calibrated, but the gain or the offset is no finite number.
bool HeaderCalibrationNotANumber(const SpectrumHeader& header);

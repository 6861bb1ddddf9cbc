#pragma once

#include "analysis/spectrum_smoothing.h"
#include "state/acquisition_state.h"

// "Data Smooth" and "Peak Find" of the "Calic" menu, on the shown spectrum.

// Smooths McaSpectrum once and writes the smoothed channels into `memory`
// as well: the memory whose button is checked, none while "MCA" is, so
// the memory keeps the smoothed data. The caller redraws.
void DataSmooth(AcquisitionState& state, Spectrum* memory);

// Copies channels 0..1023 of the shown spectrum into Mem2 at 26..1049.
// Nothing else changes and nothing is redrawn.
void PeakFindCopy(AcquisitionState& state);

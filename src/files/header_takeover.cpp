#include "files/header_takeover.h"

#include "state/acquisition_state.h"

#include <cmath>

void TakeOverTimesAndCalibration(const SpectrumHeader& header, AcquisitionState& state)
{
    state.LiveTime = header.HeaderLive();
    state.RealTime = header.HeaderReal();
    state.PresetTime = header.HeaderPreset();

    // A marker of exactly 1.0 says the file holds no calibration; then the
    // calibration already in force stays, as it does for one that is no
    // number.
    if (HeaderCalibrated(header)) {
        state.CalibGain = header.HeaderGain();
        state.CalibOffset = header.HeaderOffset();
        state.CalibValid = 1;
    }
}

void TakeOverHeader(const SpectrumHeader& header, AcquisitionState& state)
{
    TakeOverTimesAndCalibration(header, state);

    // The lists hold 16-bit values; widening keeps their sign, so a colour
    // whose low half exceeds 0x7FFF comes back with the upper half set.
    for (int r = 0; r < RoiCount; ++r) {
        RoiRecord& roi = state.RoiTable[size_t(r)];
        roi.LowCh = header.RoiLow(r);
        roi.HighCh = header.RoiHigh(r);
        roi.Color = header.RoiColor(r);
    }
}

bool HeaderCalibrated(const SpectrumHeader& header)
{
    return header.CalibMarker() != 1.0f && std::isfinite(header.HeaderGain()) && std::isfinite(header.HeaderOffset());
}

bool HeaderCalibrationNotANumber(const SpectrumHeader& header)
{
    return header.CalibMarker() != 1.0f && !HeaderCalibrated(header);
}

#pragma once

#include <QString>
#include <optional>

class AcquisitionState;

// The two-point energy calibration of the "Eng.Calib" tab: energy =
// channel x gain + offset, kept in single precision.

// What the operator typed into the tab.
struct CalibrationInput {
    QString LowCh, HiCh, LoEng, HiEng, Unit;
};

// "Exec Calib": parses the four numbers in order and stops at the first that
// does not parse, with its message in Edit1. Equal channels give no line and
// are refused as well. Only when everything holds are the unit, the four
// values, gain and offset stored and the calibration made valid; then
// nothing is written to Edit1.
bool ExecCalibration(AcquisitionState& state, const CalibrationInput& input);

// What "L_Ch." and "H_Ch." write into their field: the centroid "Snap Peak"
// found, "%8.2f", while the cursor still stands on it; else the cursor
// channel.
QString CalibrationPickText(const AcquisitionState& state);

// Checks a channel while it is typed; a text that is no number puts the
// field's message into Edit1.
void CheckLowChannelText(AcquisitionState& state, const QString& text);
void CheckHighChannelText(AcquisitionState& state, const QString& text);

// A real number as typed: blanks around it allowed, "." as the decimal
// point, finite once rounded to single precision.
std::optional<float> ParseCalibrationNumber(const QString& text);

// The unit text of the calibration, at most seven characters.
QString CalibUnitText(const AcquisitionState& state);

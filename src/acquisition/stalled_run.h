#pragma once

class AcquisitionState;

// An MCA run ends when the analyser's real time reaches the preset the
// program holds. The analyser stops at its own preset, which is not always
// the same: the MCA set-up sends a preset only to an open analyser, the
// SXFM set-up sends its scan preset, and "Cancel" in the MCA set-up keeps
// what was typed. Whenever the analyser's preset is the shorter one, its
// real time stops short of the program's preset and the run would be
// polled for ever. So a run whose real time stands still for
// StallLimitMs of timer ticks while the program believes it is running is
// ended, with a message.

inline constexpr int StallLimitMs = 5000;
inline constexpr const char* StalledRunMessage = "Error ! MCA stopped before Preset";

// After each status read of an MCA tick that has not reached the preset:
// true when the real time has not advanced for StallLimitMs. The tick then
// ends the run as at the preset, but shows the real time reached and says why.
bool McaRunStalled(AcquisitionState& state);

// A new run starts watching afresh.
void ResetStallWatch(AcquisitionState& state);

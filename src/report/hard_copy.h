#pragma once

#include <functional>

class AcquisitionState;

// The hard copy prints the window as it looks, but in paper colours: the
// plot's black ground, the black rim under it and the white text would
// waste toner and vanish on white paper. The plot is switched to a white
// ground with black text, redrawn, printed by `print`, and then switched
// back and redrawn, whether printing succeeded, failed or threw. Returns
// what `print` returned.
bool PrintInPaperColours(AcquisitionState& state, const std::function<bool()>& print);

#include "acquisition/stalled_run.h"

#include "state/acquisition_state.h"

#include <algorithm>

bool McaRunStalled(AcquisitionState& s)
{
    const std::int32_t realTime = s.DeviceStatus.StatusRealTime();
    if (realTime != s.StillRealTime) {
        s.StillRealTime = realTime;
        s.StillForMs = 0;
        return false;
    }
    // Measured in ticks rather than on a clock: a tick that waited for an
    // answer counts no longer than any other, so slowness never ends a run.
    s.StillForMs = std::min<std::int64_t>(std::int64_t(s.StillForMs) + std::max(s.Timer1Interval, 1), StallLimitMs);
    return s.StillForMs >= StallLimitMs;
}

void ResetStallWatch(AcquisitionState& s)
{
    s.StillRealTime = -1;
    s.StillForMs = 0;
}

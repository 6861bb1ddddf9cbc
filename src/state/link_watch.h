#pragma once

#include <cstdint>
#include <string>

// The USB bridge's latency timer the open sequence sets, in milliseconds:
// how long the bridge holds the last, partly filled packet of each reply.
inline constexpr int DefaultLatencyTimerMs = 6;
inline constexpr int MinLatencyTimerMs = 1;
inline constexpr int MaxLatencyTimerMs = 255;

// What the program remembers about the analyser link so that a link that
// went away mid-run (the cable pulled, the tty gone) can be found again.
struct LinkWatch {
    std::string OpenedSerial;  // the listing entry last opened: a serial number or "PORT"
    bool Lost = false;         // the open handle stopped working; ticks look for the analyser again
    std::int32_t RealTimeAtLoss = 0;  // the analyser's own real time (10 ms ticks) last received
    int LatencyTimerMs = DefaultLatencyTimerMs;  // what every open sets (--latency-timer)
    bool LatencyTimerKept = false;  // the last open could not set it: the driver kept its own
};

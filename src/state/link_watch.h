#pragma once

#include <cstdint>
#include <string>

// What the program remembers about the analyser link so that a link that
// went away mid-run (the cable pulled, the tty gone) can be found again.
struct LinkWatch {
    std::string OpenedSerial;  // the listing entry last opened: a serial number or "PORT"
    bool Lost = false;         // the open handle stopped working; ticks look for the analyser again
    std::int32_t RealTimeAtLoss = 0;  // the analyser's own real time (10 ms ticks) last received
};

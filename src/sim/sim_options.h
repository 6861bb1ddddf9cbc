#pragma once

#include "device/simulated_bridge.h"
#include "sim/link_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How tolvane-sim serves its simulated analyser. Times of faults and
// hang-ups are wall-clock seconds from the start; the speed-up applies to
// the analyser's own clock only.
struct SimOptions {
    SceneSchedule Scene{{0, SimulatedScene::Sample}};
    double SpeedUp = 1;
    std::uint64_t Seed = 1;
    SimulatedSetUp SetUp;  // the detector's efficiency, the sample's mass
    std::optional<std::string> LinkPath;  // a symlink kept pointing at the current terminal

    SimulatedFault Fault = SimulatedFault::None;
    double FaultAt = 0;        // s
    double FaultFor = -1;      // s; negative: to the end
    double SlowReplyMs = 1500; // the delay of a slow reply

    double HangUpAt = -1;   // s; negative: never
    double HangUpFor = 1;   // s until a new terminal is opened

    std::optional<LinkModel> Link;  // absent: replies leave at once
};

extern const char* const SimUsage;

// Parses the arguments after the program name. On a bad option returns
// nothing and says why in `error`.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& arguments, std::string& error);

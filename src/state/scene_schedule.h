#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the simulated analyser's detector looks at, as the options name it.

enum class SimulatedScene { Background, Sample };

// A scene that changes while the analyser runs, so that a station's alarm
// can be shown without a source: each entry holds from its time, in
// seconds on the analyser's own clock since it was switched on, until the
// next entry's. The first entry holds from 0.
struct SceneChange {
    double FromSeconds = 0;
    SimulatedScene Scene = SimulatedScene::Sample;
    bool operator==(const SceneChange&) const = default;
};
using SceneSchedule = std::vector<SceneChange>;

// "sample", "background", or scenes joined by commas with the second on
// given a start: "background,sample@1800,background@3600". Starts rise
// strictly. Nothing, with the reason in `error`, for anything else.
std::optional<SceneSchedule> ParseSceneSchedule(std::string_view text, std::string* error);

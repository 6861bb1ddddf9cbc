#pragma once

#include <array>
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
    SceneChange(double from = 0, SimulatedScene scene = SimulatedScene::Sample,
                std::optional<std::array<double, 3>> reference = std::nullopt)
        : FromSeconds(from), Scene(scene), Reference(reference)
    {
    }
    double FromSeconds = 0;
    SimulatedScene Scene = SimulatedScene::Sample;
    // A reference scene: a sample scene of stated activities of Cs-134,
    // Cs-137 and K-40, Bq/Kg, in place of the analyser's sample.
    std::optional<std::array<double, 3>> Reference;
    bool operator==(const SceneChange&) const = default;
};
using SceneSchedule = std::vector<SceneChange>;

// The check source's strength, Bq, read as a 1 kg reference of Cs-137.
inline constexpr double CheckSourceCs137 = 3000;

// "sample", "background", "check-cs137" (a Cs-137 check source), a reference "ref-cs134=BQKG", "ref-cs137=BQKG",
// "ref-k40=BQKG" or "ref-mixed=CS134/CS137/K40", or scenes joined by commas
// with the second on given a start: "background,sample@1800,background@3600".
// Starts rise strictly. Nothing, with the reason in `error`, for anything
// else.
std::optional<SceneSchedule> ParseSceneSchedule(std::string_view text, std::string* error);

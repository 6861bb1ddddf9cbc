#include "state/scene_schedule.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::optional<SceneSchedule> ParseSceneSchedule(std::string_view text, std::string* error)
{
    SceneSchedule schedule;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view part = text.substr(start, comma - start);
        const std::size_t at = part.find('@');
        const std::string_view name = part.substr(0, at);
        SceneChange change;
        if (name == "sample") {
            change.Scene = SimulatedScene::Sample;
        } else if (name == "background") {
            change.Scene = SimulatedScene::Background;
        } else {
            *error = "unknown scene \"" + std::string(name) + "\" (sample or background)";
            return std::nullopt;
        }
        if (at != std::string_view::npos) {
            const std::string_view when = part.substr(at + 1);
            const auto r = std::from_chars(when.data(), when.data() + when.size(), change.FromSeconds);
            if (r.ec != std::errc() || r.ptr != when.data() + when.size() || !std::isfinite(change.FromSeconds) ||
                change.FromSeconds < 0 || change.FromSeconds > 1e9) {
                *error = "bad start \"" + std::string(when) + "\" in \"" + std::string(part) +
                         "\": seconds from 0 to 1e9";
                return std::nullopt;
            }
        }
        if (schedule.empty() ? change.FromSeconds != 0 : !(change.FromSeconds > schedule.back().FromSeconds)) {
            *error = schedule.empty() ? "the first scene holds from the start and takes no @SECONDS"
                                      : "\"" + std::string(part) + "\" needs a start after the scene before it";
            return std::nullopt;
        }
        if (at == std::string_view::npos && !schedule.empty()) {
            *error = "\"" + std::string(part) + "\" needs @SECONDS: when it begins";
            return std::nullopt;
        }
        schedule.push_back(change);
        start = comma + 1;
    }
    return schedule;
}

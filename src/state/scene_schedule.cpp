/*
 * Parses a scene schedule text into a list of scene changes. The text is split at commas; each
 * part's name picks a plain, check-source or reference scene, and an optional @SECONDS after it
 * gives its start. Reference names go through ParseReference, which reads one or three activities.
 * Any failure writes a reason into error and returns nothing; parsing stops at the first bad part.
 */
#include "state/scene_schedule.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// "ref-cs137=5000" and its kin: the activities a reference scene states.
std::optional<std::array<double, 3>> ParseReference(std::string_view name, std::string* error)
{
    // Without '=', eq is npos, so kind is the whole name and the check below rejects it.
    const std::size_t eq = name.find('=');
    const std::string_view kind = name.substr(0, eq);
    const struct {
        std::string_view Name;
        int Column;  // -1: all three, "A/B/C"
    } kinds[] = {{"ref-cs134", 0}, {"ref-cs137", 1}, {"ref-k40", 2}, {"ref-mixed", -1}};
    const auto* k = std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& x) { return x.Name == kind; });
    if (k == std::end(kinds) || eq == std::string_view::npos) {
        *error = "unknown reference \"" + std::string(name) +
                 "\" (ref-cs134=BQKG, ref-cs137=BQKG, ref-k40=BQKG or ref-mixed=CS134/CS137/K40)";
        return std::nullopt;
    }
    std::array<double, 3> activities{};
    std::string_view rest = name.substr(eq + 1);
    // ref-mixed reads three slash-separated figures; the other kinds read one.
    for (int i = 0; i < (k->Column < 0 ? 3 : 1); ++i) {
        // With no '/' left, slash is the end of rest.
        const std::size_t slash = std::min(rest.find('/'), rest.size());
        const std::string_view figure = rest.substr(0, slash);
        double value = 0;
        const auto r = std::from_chars(figure.data(), figure.data() + figure.size(), value);
        // The last figure must use up rest and an earlier one must be followed by '/':
        // "ref-mixed=1/2" fails at its second figure, "ref-cs137=5/6" at its first.
        const bool last = i == (k->Column < 0 ? 2 : 0);
        if (r.ec != std::errc() || r.ptr != figure.data() + figure.size() || !std::isfinite(value) || value < 0 ||
            value > 1e9 || (last ? slash != rest.size() : slash == rest.size())) {
            *error = "bad activity in \"" + std::string(name) + "\": Bq/Kg from 0 to 1e9" +
                     (k->Column < 0 ? ", three of them: CS134/CS137/K40" : "");
            return std::nullopt;
        }
        // A single figure lands in its nuclide's column (Cs-134, Cs-137, K-40); the other two stay
        // 0.
        activities[size_t(k->Column < 0 ? i : k->Column)] = value;
        // min keeps substr in bounds when the figure ran to the end of rest.
        rest = rest.substr(std::min(slash + 1, rest.size()));
    }
    return activities;
}

}  // namespace

std::optional<SceneSchedule> ParseSceneSchedule(std::string_view text, std::string* error)
{
    SceneSchedule schedule;
    std::size_t start = 0;
    // Using <= lets an empty text or a trailing comma yield one empty part, which then fails as an
    // unknown scene; the loop ends when start passes the end.
    while (start <= text.size()) {
        // With no further comma, find gives npos, which min turns into the end of the text.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view part = text.substr(start, comma - start);
        const std::size_t at = part.find('@');
        const std::string_view name = part.substr(0, at);
        SceneChange change;
        if (name == "sample") {
            change.Scene = SimulatedScene::Sample;
        } else if (name == "background") {
            change.Scene = SimulatedScene::Background;
        } else if (name == "check-cs137") {
            // A sealed Cs-137 check source on the detector, counted for the
            // control charts; it reads as a reference of that activity.
            change.Scene = SimulatedScene::Sample;
            change.Reference = std::array<double, 3>{0, CheckSourceCs137, 0};
        } else if (name.substr(0, 4) == "ref-") {
            change.Scene = SimulatedScene::Sample;
            // ParseReference writes its own error on failure.
            change.Reference = ParseReference(name, error);
            if (!change.Reference)
                return std::nullopt;
        } else {
            *error = "unknown scene \"" + std::string(name) + "\" (sample, background, check-cs137 or ref-NUCLIDE=BQKG)";
            return std::nullopt;
        }
        if (at != std::string_view::npos) {
            const std::string_view when = part.substr(at + 1);
            // The whole text after '@' must be a single number; "30s" fails because r.ptr stops
            // short of the end.
            const auto r = std::from_chars(when.data(), when.data() + when.size(), change.FromSeconds);
            if (r.ec != std::errc() || r.ptr != when.data() + when.size() || !std::isfinite(change.FromSeconds) ||
                change.FromSeconds < 0 || change.FromSeconds > 1e9) {
                *error = "bad start \"" + std::string(when) + "\" in \"" + std::string(part) +
                         "\": seconds from 0 to 1e9";
                return std::nullopt;
            }
        }
        // The first scene must start at 0 (no @, or @0), and each later start must exceed the one
        // before: "background,sample@0" fails at its second part.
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
        // Past the last part this moves start beyond the end, which ends the loop.
        start = comma + 1;
    }
    return schedule;
}

/*
 * Runs ParseSceneSchedule over a table of texts, each paired with the schedule it must yield or
 * with nullopt for a refusal, and requires an error message exactly when parsing fails.
 */
#include "state/scene_schedule.h"

#include <gtest/gtest.h>

TEST(SceneSchedule, ReadsScenesAndTheirStarts)
{
    using S = SimulatedScene;
    // Start times must be finite, non-negative and below a bound that 1e10 exceeds; trailing text
    // such as 60x, an empty entry after a comma and an unknown ref source are refused, and
    // ref-mixed needs exactly three activities.
    const struct {
        const char* text;
        std::optional<SceneSchedule> read;
    } cases[] = {
        {"sample", SceneSchedule{{0, S::Sample}}},
        {"background", SceneSchedule{{0, S::Background}}},
        {"background@0", SceneSchedule{{0, S::Background}}},
        {"background,sample@1800,background@3600.5",
         SceneSchedule{{0, S::Background}, {1800, S::Sample}, {3600.5, S::Background}}},
        {"", std::nullopt},
        {"kitchen", std::nullopt},
        {"sample@5", std::nullopt},                // the first holds from the start
        {"background,sample", std::nullopt},       // a later one needs its start
        {"background,sample@60,background@60", std::nullopt},  // starts rise
        {"background,sample@-1", std::nullopt},
        {"background,sample@1e10", std::nullopt},
        {"background,sample@nan", std::nullopt},
        {"background,sample@60x", std::nullopt},
        {"background,", std::nullopt},
        // Reference sources of stated activity: Cs-134, Cs-137, K-40.
        {"ref-cs137=5000", SceneSchedule{{0, S::Sample, std::array<double, 3>{0, 5000, 0}}}},
        {"ref-k40=1.5e4", SceneSchedule{{0, S::Sample, std::array<double, 3>{0, 0, 15000}}}},
        {"background,ref-mixed=2000/5000/15000@60",
         SceneSchedule{{0, S::Background}, {60, S::Sample, std::array<double, 3>{2000, 5000, 15000}}}},
        {"ref-cs137", std::nullopt},
        {"ref-cs137=", std::nullopt},
        {"ref-cs137=-5", std::nullopt},
        {"ref-cs137=5000/1", std::nullopt},
        {"ref-mixed=1/2", std::nullopt},
        {"ref-mixed=1/2/3/4", std::nullopt},
        {"ref-i131=100", std::nullopt},
    };
    // A fresh error string per case keeps one row's message from leaking into the next row's
    // check.
    for (const auto& c : cases) {
        std::string error;
        const std::optional<SceneSchedule> read = ParseSceneSchedule(c.text, &error);
        EXPECT_EQ(c.read, read) << c.text;
        // !c.read is true only for refused rows, so the error must be non-empty for exactly those.
        EXPECT_EQ(!c.read, !error.empty()) << c.text << ": " << error;
    }
}

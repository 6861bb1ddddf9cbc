// What a monitoring station is started with, from the input's lines: a
// scene schedule (--simulate=, --scene=) and a limit (--limit), then the
// alarm rule over figures from the input. A schedule read is one the
// simulated analyser can count through; a limit read is a row and a finite
// limit; the rule's verdicts grow with the activity.
#include "activity/alarm_rule.h"
#include "device/simulated_analyser.h"
#include "fuzz_support.h"
#include "state/scene_schedule.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InputReader input(data, size);

    std::string error;
    const std::optional<SceneSchedule> schedule = ParseSceneSchedule(input.Line(), &error);
    if (schedule.has_value() == !error.empty())
        std::abort();
    if (schedule) {
        if (schedule->empty() || schedule->front().FromSeconds != 0)
            std::abort();
        for (std::size_t i = 1; i < schedule->size(); ++i)
            if (!((*schedule)[i].FromSeconds > (*schedule)[i - 1].FromSeconds) ||
                !std::isfinite((*schedule)[i].FromSeconds))
                std::abort();
        // Counted through every change, a run at a time, at 256 channels.
        if (schedule->size() <= 16) {
            auto time = std::make_shared<ManualTimeSource>();
            SimulatedAnalyser analyser(time, *schedule, 1);
            analyser.Answer("$M2;");
            analyser.Answer("$P1000;");
            for (const SceneChange& change : *schedule) {
                analyser.Answer("$G;");
                time->SleepUntil(std::chrono::duration_cast<TimeSource::Duration>(
                    std::chrono::duration<double>(change.FromSeconds + 50)));
                if (analyser.Answer("$R0;").size() != 310)
                    std::abort();
            }
        }
    }

    const std::string_view line = input.Line();
    QString why;
    const std::optional<ActivityLimit> limit =
        ParseActivityLimit(QString::fromUtf8(line.data(), qsizetype(line.size())), &why);
    if (limit.has_value() == !why.isEmpty())
        std::abort();
    if (limit && (limit->Row < 0 || limit->Row > 3 || !std::isfinite(limit->BqKg) || limit->BqKg < 0))
        std::abort();

    const double a = input.Value<double>(), u = std::abs(input.Value<double>()), l = input.Value<double>();
    const LimitVerdict v = JudgeAgainstLimit(a, u, l);
    if (std::isfinite(a) && std::isfinite(u) && std::isfinite(l) && int(JudgeAgainstLimit(a + 1e3, u, l)) < int(v))
        std::abort();
    return 0;
}

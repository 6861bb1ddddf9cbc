#pragma once

#include "activity/screening.h"
#include "cli/cli_arguments.h"
#include "cli/cli_commands.h"

#include <QString>
#include <iosfwd>
#include <memory>
#include <optional>

class AcquisitionState;
class ResultRecorder;

// Counting until the screening verdict is decided: "acquire" and
// "simulate" with --background and --screening look at the spectrum as it
// grows, at the looks PlanScreeningLooks sets, and stop the count as soon
// as a look decides, or at the preset or --max-time.
class ScreeningCount {
public:
    ScreeningCount();
    ~ScreeningCount();
    // From --preset, --background, --screening, --screening-file,
    // --max-time and --results; `count` stays empty without --screening.
    // The exit code, told on `err`, for options that do not go together, a
    // background the calculation cannot take or a register location that
    // is none.
    static std::optional<int> FromArguments(const ParsedArguments& arguments, int channels, const char* usage,
                                            std::unique_ptr<ScreeningCount>& count, std::ostream& err);

    // After a tick: at a look's real time (or when the run has ended, which
    // is the last look) works the spectrum out. True when the count is to
    // end now, decided or at its end.
    bool Look(const AcquisitionState& state, bool runEnded);

    // Once the spectrum is saved: its result worked out from the file,
    // recorded with the verdict and when it was decided, and the verdict's
    // line on `out`. The exit code, told on `err`, when the saved file
    // gives no result.
    int Finish(const QString& savedFile, std::ostream& out, std::ostream& err);

    const std::optional<ScreeningJudgement>& Decision() const { return decision_; }
    double DecidedAtSeconds() const { return decidedAt_; }

private:
    ScreeningRule rule_;
    std::unique_ptr<ActivityFile> background_;
    std::unique_ptr<ResultRecorder> recorder_;
    ScreeningLooks looks_;
    size_t next_ = 0;
    std::optional<ScreeningJudgement> decision_;
    double decidedAt_ = 0;  // real time of the deciding look, seconds
};

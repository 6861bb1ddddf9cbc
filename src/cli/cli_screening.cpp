/*
 * Runs a screening count alongside an acquisition and records its verdict. FromArguments checks
 * the screening options and builds the rule, the background and the recorder. It also plans the
 * times of the looks, and only hands the object over when every step succeeds. While counting,
 * Look is called with the acquisition state; at each planned time it works out the activity and
 * judges it, until a verdict or the last look. Finish then works out the saved spectrum again,
 * settles the verdict if no look did, and records the result with the verdict as its note.
 */
#include "cli/cli_screening.h"

#include "activity/screening_file.h"
#include "cli/cli_results.h"
#include "results/result_recorder.h"
#include "state/acquisition_state.h"

#include <ostream>
#include <string_view>

ScreeningCount::ScreeningCount() = default;
ScreeningCount::~ScreeningCount() = default;

std::optional<int> ScreeningCount::FromArguments(const ParsedArguments& a, int channels, const char* usage,
                                                 std::unique_ptr<ScreeningCount>& count, std::ostream& err)
{
    const bool screening = a.Has(QStringLiteral("--screening"));
    // Each screening-only option without --screening is a usage error. --results is the exception
    // when --qc-lock is given.
    for (const char* option : {"--background", "--screening-file", "--max-time", "--results"})
        // The register a --qc-lock reads is named by --results too.
        if (!screening && a.Has(QLatin1String(option)) &&
            !(option == std::string_view("--results") && a.Has(QStringLiteral("--qc-lock"))))
            return UsageError(err, QStringLiteral("%1 goes with --screening").arg(QLatin1String(option)), usage);
    if (!screening)
        return std::nullopt;
    if (!a.Has(QStringLiteral("--background")))
        return UsageError(err, QStringLiteral("--screening needs --background BG"), usage);
    if (channels != ActivityChannels)
        return UsageError(err, QStringLiteral("--screening counts %1 channels, as the activity calculation needs")
                                   .arg(ActivityChannels),
                          usage);
    // The count ends at --preset, or sooner at --max-time: a preset of 3600 with --max-time 600
    // plans looks up to 600 s. A --preset that is not a number reads as 0.
    double endSeconds = a.Value(QStringLiteral("--preset")).toDouble();
    if (a.Has(QStringLiteral("--max-time"))) {
        bool ok = false;
        const double maxTime = a.Value(QStringLiteral("--max-time")).toDouble(&ok);
        // The negated comparison also rejects NaN, which fails every comparison.
        if (!ok || !(maxTime >= 1))
            return UsageError(err, QStringLiteral("--max-time must be a number of seconds from 1"), usage);
        endSeconds = std::min(endSeconds, maxTime);
    }
    // Built in a local and moved into `count` only at the end, so on any failure `count` is left
    // as it was.
    auto c = std::make_unique<ScreeningCount>();
    QString error;
    std::optional<ScreeningRule> rule;
    if (const std::optional<int> end = ChooseScreeningRule(a, rule, usage, err))
        return *end;
    c->rule_ = *rule;
    const QString background = a.Value(QStringLiteral("--background"));
    if (const std::optional<int> end = CheckActivityInputs({}, background, err))
        return *end;
    c->background_ = ReadActivityFile(background, &error);
    if (!c->background_)
        return Failure(err, error);
    if (const std::optional<int> end = MakeRecorder(a, c->recorder_, usage, err))
        return *end;
    c->looks_ = PlanScreeningLooks(endSeconds);
    count = std::move(c);
    return std::nullopt;
}

bool ScreeningCount::Look(const AcquisitionState& state, bool runEnded)
{
    // Returns true once decided or when no look is left; further calls change nothing.
    if (decision_ || next_ >= looks_.Seconds.size())
        return true;
    // RealTime is read in tenths of a second: 6000 becomes 600 s.
    const double seconds = state.RealTime / 10.0;
    if (!runEnded && seconds < looks_.Seconds[next_])
        return false;
    // A run that ended short of the last look's time ends at this look.
    const bool last = runEnded || seconds >= looks_.Seconds.back();
    // Every look already passed is skipped at once, so one late call judges once rather than once
    // per missed look.
    while (next_ < looks_.Seconds.size() && looks_.Seconds[next_] <= seconds)
        ++next_;
    SpectrumHeader header;
    header.SetHeaderChannels(std::int16_t(state.ChannelCount));
    header.SetHeaderReal(state.RealTime);
    const DatReadResult& b = background_->File;
    const ActivityOutcome outcome =
        WorkOutActivity({state.McaSpectrum, header}, {b.Counts, b.Header}, 0, BackgroundScaling::Unrounded);
    // When the activity cannot be worked out, no verdict is stored; the call returns whether this
    // was the last look.
    if (!outcome.Workings || !outcome.Workings->Table)
        return last;
    const ScreeningJudgement j =
        JudgeWhileCounting(rule_, *outcome.Workings->Table, outcome.Workings->Limits, looks_.Quantile, last);
    // A verdict is kept when it decides, or at the last look even when it does not.
    if (j.Verdict != ScreeningVerdict::NotDecided || last) {
        decision_ = j;
        decidedAt_ = seconds;
    }
    return decision_.has_value();
}

int ScreeningCount::Finish(const QString& savedFile, std::ostream& out, std::ostream& err)
{
    QString error;
    // The figures recorded are those the looks judged by: the background
    // scaled unrounded to however short the count was.
    const std::optional<SampleActivity> worked =
        WorkOutSample(savedFile, *background_, &error, nullptr, BackgroundScaling::Unrounded);
    if (!worked)
        return Failure(err, error);
    // A count stopped by hand before any look decided ends with the last
    // look's verdict, on what it saved.
    if (!decision_) {
        // The final judgement is made with `last` set, so it is the one a last look would give.
        decision_ = JudgeWhileCounting(rule_, worked->Table(), worked->Limits(), looks_.Quantile, true);
        decidedAt_ = worked->Sample->File.Header.HeaderReal() / 10.0;
    }
    const bool decided = decision_->Verdict != ScreeningVerdict::NotDecided;
    const QString line = QStringLiteral("screening: %1; %2 %3 s of real time")
                             .arg(JudgementLine(rule_, *decision_),
                                  decided ? QStringLiteral("decided at") : QStringLiteral("counted"),
                                  QString::number(decidedAt_, 'f', 1));
    ResultRecord record = RecordOfSample(*worked, *background_);
    record.Note = line;
    // The record's note carries the same line that is printed on `out`.
    RecordCliResult(*recorder_, record, savedFile, err);
    out << line.toLocal8Bit().constData() << '\n';
    return cli_exit::Ok;
}

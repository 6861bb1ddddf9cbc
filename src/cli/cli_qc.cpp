/*
 * Runs the `qc` command: after `Qc` parses the options, `add` fits the Cs-137 peak of one check
 * measurement and appends it to the register's table of checks, `list` prints every check as text
 * or JSON, and `chart` saves one quantity as a chart. Each sub-command first goes through
 * `ChecksAt` for the baseline and the register location. For every use, each quantity's values are
 * pulled out of the checks and run through `WorkOutQcChart` afresh, so limits, z and flags always
 * follow the checks as currently read. `QcLockProblem` and `CheckQcLock` apply the same charts for
 * another command's `--qc-lock`.
 */
#include "cli/cli_qc.h"

#include "activity/qc_chart.h"
#include "analysis/peak_watch.h"
#include "cli/cli_commands.h"
#include "report/results_chart.h"
#include "results/result_record.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTimeZone>
#include <ostream>

namespace {

// Every usage error in this file is told with this text, except in `CheckQcLock`, which takes its
// caller's usage.
const char* const QcUsage =
    "usage: tolvane-cli qc add FILE [--results WHERE] [--baseline N]\n"
    "       tolvane-cli qc list [--results WHERE] [--baseline N] [--json]\n"
    "       tolvane-cli qc chart --quantity centroid|fwhm|rate -o CHART.png|svg|pdf\n"
    "                            [--results WHERE] [--baseline N]\n"
    "Control charts of the Cs-137 check source. `qc add` fits the Cs-137 peak\n"
    "(661.7 keV) of a check measurement and records its centroid, FWHM and net\n"
    "rate, with their uncertainties, in the results register's table of checks\n"
    "(chained by hash as the results are). The first N checks (--baseline,\n"
    "default 20) set each quantity's mean and standard deviation s; warning\n"
    "limits are at 2 s, action limits at 3 s. A check is flagged by one point\n"
    "beyond 3 s, two of three beyond 2 s on one side, or eight in a row on one\n"
    "side of the mean. `qc list` shows every check with its flags and whether\n"
    "the chain holds; `qc chart` draws one quantity with its limits, flagged\n"
    "checks in red.\n"
    "acquire takes --qc-lock [--qc-max-age HOURS] (default 24): it refuses\n"
    "to start while the last check is beyond an action limit, is older\n"
    "than that, or there is none.\n";

// This order sets the order of the flags in `FlagLine`, the per-quantity summary lines in `List`
// and the action-limit reasons in `QcLockProblem`.
constexpr QcQuantity Quantities[] = {QcQuantity::Centroid, QcQuantity::Fwhm, QcQuantity::Rate};

// Keeps one value per check in register order, so that `chart.Values[i]`, `Z[i]` and `Flags[i]`
// line up with `checks[i]`. Any quantity other than centroid or FWHM reads the rate.
std::vector<double> ValuesOf(const std::vector<QcCheck>& checks, QcQuantity q)
{
    std::vector<double> v;
    for (const QcCheck& c : checks)
        v.push_back(q == QcQuantity::Centroid ? c.Centroid : q == QcQuantity::Fwhm ? c.Fwhm : c.Rate);
    return v;
}

// Uses the same three-way choice as `ValuesOf`, with the rate's uncertainty as the fallthrough.
double UncertaintyOf(const QcCheck& c, QcQuantity q)
{
    return q == QcQuantity::Centroid ? c.CentroidU : q == QcQuantity::Fwhm ? c.FwhmU : c.RateU;
}

// Passes the `--results` value only when the option is present, so that `ChooseRegisterLocation`
// can fall back to its own choice. On a failure `end` is set to the exit code while the location
// may still be returned (the `None` case), so callers must test `end` before they use the
// location.
std::optional<RegisterLocation> Location(const ParsedArguments& a, std::ostream& err, std::optional<int>& end)
{
    QString error;
    auto location = ChooseRegisterLocation(
        a.Has(QStringLiteral("--results")) ? std::optional<QString>(a.Value(QStringLiteral("--results"))) : std::nullopt,
        &error);
    if (!location)
        end = UsageError(err, error, QcUsage);
    else if (location->Type == RegisterLocation::Kind::None)
        end = UsageError(err, QStringLiteral("the checks are kept in the results register: --results none has none"),
                         QcUsage);
    return location;
}

// Starts from `QcBaselineChecks` and reads both spellings. When both are given, `--qc-baseline` is
// read last and wins. For example, `--baseline 1`, `--baseline 1001` and `--baseline x` (where
// `toInt` fails) each return a usage error, and `baseline` then holds the rejected number.
std::optional<int> Baseline(const ParsedArguments& a, int& baseline, const char* usage, std::ostream& err)
{
    baseline = QcBaselineChecks;
    for (const char* option : {"--baseline", "--qc-baseline"}) {
        if (!a.Has(QLatin1String(option)))
            continue;
        bool ok = false;
        baseline = a.Value(QLatin1String(option)).toInt(&ok);
        if (!ok || baseline < 2 || baseline > 1000)
            return UsageError(err, QStringLiteral("%1 must be a whole number from 2 to 1000").arg(QLatin1String(option)),
                              usage);
    }
    return std::nullopt;
}

// The register the checks are kept in and the number of checks the limits
// come from, as every qc command and --qc-lock take them; an exit code
// after a message when either is wrong.
std::optional<int> ChecksAt(const ParsedArguments& a, const char* usage, std::ostream& err,
                            std::optional<RegisterLocation>& location, int& baseline)
{
    // The baseline is checked before the register, so a bad number is told even when `--results`
    // is also wrong.
    if (const auto e = Baseline(a, baseline, usage, err))
        return e;
    std::optional<int> end;
    location = Location(a, err, end);
    return end;
}

// Builds a line such as "centroid: …; rate: …" from the quantities whose chart flags check `i`. An
// empty `Flags` list is skipped rather than indexed. Returns an empty string when nothing is
// flagged.
QString FlagLine(const std::vector<QcCheck>& checks, std::size_t i, int baseline)
{
    QStringList said;
    for (QcQuantity q : Quantities) {
        const QcChart chart = WorkOutQcChart(ValuesOf(checks, q), baseline);
        if (chart.Flags.empty() || !chart.Flags[i].Any())
            continue;
        said << QStringLiteral("%1: %2").arg(QLatin1String(QcQuantityName(q)),
                                             QString::fromStdString(QcFlagsText(chart.Flags[i])));
    }
    return said.join(QStringLiteral("; "));
}

int Add(const ParsedArguments& a, std::ostream& out, std::ostream& err)
{
    // `Positional[0]` is "add", so exactly one path must follow it.
    if (a.Positional.size() != 2)
        return UsageError(err, QStringLiteral("qc add takes one file"), QcUsage);
    std::optional<RegisterLocation> location;
    int baseline = 0;
    if (const auto end = ChecksAt(a, QcUsage, err, location, baseline))
        return *end;
    QString error;
    const QString path = a.Positional[1];
    const std::unique_ptr<ActivityFile> file = ReadActivityFile(path, &error);
    if (!file)
        return Failure(err, error);
    const SpectrumHeader& h = file->File.Header;
    // The header's real time is divided by 10 to give seconds, so 36000 gives a 3600 s count. A
    // non-positive value would leave the net rate without a divisor.
    if (h.HeaderReal() <= 0)
        return Failure(err, QStringLiteral("%1: no real time, so no rate").arg(path));
    // The fit works on the file's counts over its channels, uses the real seconds for the rate,
    // and looks for the peak at `Cs137KeV`.
    const WatchedPeak cs137 =
        WatchPeak(file->File.Counts, h.HeaderChannels(), h.HeaderReal() / 10.0, "Cs-137", Cs137KeV);
    if (!cs137.Fit.Found)
        return Failure(err, QStringLiteral("%1: no Cs-137 check-source peak: %2")
                                .arg(path, QString::fromStdString(cs137.Fit.Problem)));
    // The stamp of a result: who recorded it where, with what.
    ResultRecord stamp;
    // The check takes its uuid, recording time, operator, host and program from the same stamp a
    // result record gets.
    StampRecord(stamp, ResultOrigin::Cli);
    QcCheck c;
    c.Uuid = stamp.Uuid;
    c.RecordedAt = stamp.RecordedAt;
    c.Operator = stamp.Operator;
    c.Host = stamp.Host;
    c.Program = stamp.Program + QLatin1Char(' ') + stamp.ProgramVersion;
    c.SamplePath = file->Origin.Path;
    c.SampleSha256 = file->Origin.Sha256;
    // The header's date and time fields are read as local time in the system's time zone.
    c.AcquiredAt = AcquisitionTimeText({h.AcqYear(), h.AcqMonth(), h.AcqDay(), h.AcqHour(), h.AcqMinute(), h.AcqSecond()},
                                       QTimeZone::systemTimeZone());
    c.RealSeconds = h.HeaderReal() / 10.0;
    c.Centroid = cs137.Fit.Centroid;
    c.CentroidU = cs137.Fit.CentroidU;
    c.Fwhm = cs137.Fit.Fwhm;
    c.FwhmU = cs137.Fit.FwhmU;
    c.Rate = cs137.Rate;
    c.RateU = cs137.RateU;
    QcRegister reg(*location);
    // If the check is not kept, nothing is printed on `out` and the exit is a failure naming the
    // register.
    if (!reg.Add(c))
        return Failure(err, QStringLiteral("%1: the check was not recorded in %2: %3")
                                .arg(path, location->Describe(), reg.Error()));
    // The register is read back so the new check is judged as the last of all the checks. If the
    // read fails, only the fit line is printed and the exit is still `Ok`.
    const auto checks = reg.List();
    QString t = QStringLiteral("check %1: %2\n").arg(c.Sequence).arg(QString::fromStdString(PeakText(cs137)));
    if (checks && !checks->empty()) {
        const QString flags = FlagLine(*checks, checks->size() - 1, baseline);
        // While there are fewer checks than the baseline, the output shows progress instead of
        // flags. For example, 7 checks with a baseline of 20 prints "7 of 20 checks for the
        // limits".
        if (int(checks->size()) < baseline)
            t += QStringLiteral("%1 of %2 checks for the limits\n").arg(checks->size()).arg(baseline);
        else
            t += flags.isEmpty() ? QStringLiteral("within the control limits\n")
                                 : QStringLiteral("FLAGGED: %1\n").arg(flags);
    }
    out << t.toLocal8Bit().constData();
    return cli_exit::Ok;
}

int List(const ParsedArguments& a, std::ostream& out, std::ostream& err)
{
    std::optional<RegisterLocation> location;
    int baseline = 0;
    if (const auto end = ChecksAt(a, QcUsage, err, location, baseline))
        return *end;
    QcRegister reg(*location);
    const auto checks = reg.List();
    if (!checks)
        return Failure(err, reg.Error());
    // An empty text means the hash chain holds. Any problem makes both the JSON and the text
    // output end with `Failed`, after everything has been printed.
    const QString chain = QcChainProblem(*checks);
    if (a.Has(QStringLiteral("--json"))) {
        QJsonArray rows;
        for (std::size_t i = 0; i < checks->size(); ++i) {
            const QcCheck& c = (*checks)[i];
            QJsonObject o{{QStringLiteral("check"), c.Sequence},
                          {QStringLiteral("recorded_at"), c.RecordedAt.toString(Qt::ISODateWithMs)},
                          {QStringLiteral("file"), c.SamplePath}};
            for (QcQuantity q : Quantities) {
                // Each quantity's chart is worked out again for every row. `z` and `flags` appear
                // only once the chart has limits.
                const QcChart chart = WorkOutQcChart(ValuesOf(*checks, q), baseline);
                QJsonObject v{{QStringLiteral("value"), chart.Values[i]},
                              {QStringLiteral("uncertainty"), UncertaintyOf(c, q)}};
                if (chart.Limits) {
                    v[QStringLiteral("z")] = chart.Z[i];
                    v[QStringLiteral("flags")] = QString::fromStdString(QcFlagsText(chart.Flags[i]));
                }
                o[QLatin1String(QcQuantityName(q))] = v;
            }
            rows.append(o);
        }
        out << QJsonDocument(QJsonObject{{QStringLiteral("checks"), rows},
                                         {QStringLiteral("chain"), chain.isEmpty() ? QStringLiteral("intact") : chain}})
                   .toJson(QJsonDocument::Indented)
                   .constData();
        // The exit code follows only the chain, not any flags on the checks.
        return chain.isEmpty() ? cli_exit::Ok : cli_exit::Failed;
    }
    QString t;
    // Prints one summary line for each quantity that has limits. `Limits->From` is the number of
    // checks the mean and s came from.
    for (QcQuantity q : Quantities) {
        const QcChart chart = WorkOutQcChart(ValuesOf(*checks, q), baseline);
        if (chart.Limits)
            t += QStringLiteral("%1: mean %2, s %3 (from the first %4 checks)\n")
                     .arg(QLatin1String(QcQuantityName(q)), QString::number(chart.Limits->Mean, 'g', 6),
                          QString::number(chart.Limits->Sd, 'g', 3))
                     .arg(chart.Limits->From);
    }
    for (std::size_t i = 0; i < checks->size(); ++i) {
        const QcCheck& c = (*checks)[i];
        const QString flags = FlagLine(*checks, i, baseline);
        // The sequence is padded to width 4. Centroid and FWHM are printed to 2 decimals in
        // channels, and rate to 3 decimals per second. The flags are appended only when there are
        // any.
        t += QStringLiteral("%1  %2  centroid %3 +/- %4 ch  FWHM %5 +/- %6 ch  rate %7 +/- %8 /s%9\n")
                 .arg(c.Sequence, 4)
                 .arg(c.RecordedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                 .arg(c.Centroid, 0, 'f', 2)
                 .arg(c.CentroidU, 0, 'f', 2)
                 .arg(c.Fwhm, 0, 'f', 2)
                 .arg(c.FwhmU, 0, 'f', 2)
                 .arg(c.Rate, 0, 'f', 3)
                 .arg(c.RateU, 0, 'f', 3)
                 .arg(flags.isEmpty() ? QString() : QStringLiteral("  FLAGGED: ") + flags);
    }
    t += chain.isEmpty() ? QStringLiteral("chain: intact, %1 checks\n").arg(checks->size())
                         : QStringLiteral("chain: BROKEN: %1\n").arg(chain);
    out << t.toLocal8Bit().constData();
    return chain.isEmpty() ? cli_exit::Ok : cli_exit::Failed;
}

int Chart(const ParsedArguments& a, std::ostream& err)
{
    std::optional<RegisterLocation> location;
    int baseline = 0;
    if (const auto end = ChecksAt(a, QcUsage, err, location, baseline))
        return *end;
    // The quantity is checked before `-o`, so a run missing both reports the quantity first.
    const auto quantity = QcQuantityNamed(a.Value(QStringLiteral("--quantity")).toStdString());
    if (!quantity)
        return UsageError(err, QStringLiteral("--quantity must be centroid, fwhm or rate"), QcUsage);
    if (!a.Has(QStringLiteral("-o")))
        return UsageError(err, QStringLiteral("qc chart needs -o CHART.png|svg|pdf"), QcUsage);
    QcRegister reg(*location);
    const auto checks = reg.List();
    if (!checks)
        return Failure(err, reg.Error());
    QString problem;
    // On failure, `SaveResultsChart` fills `problem`, which becomes the failure message.
    if (!SaveResultsChart(QcChartData(*checks, *quantity, baseline), a.Value(QStringLiteral("-o")), &problem))
        return Failure(err, problem);
    return cli_exit::Ok;
}

}  // namespace

ResultsChartData QcChartData(const std::vector<QcCheck>& checks, QcQuantity quantity, int baseline)
{
    const QcChart chart = WorkOutQcChart(ValuesOf(checks, quantity), baseline);
    ResultsChartData data;
    const char* unit = quantity == QcQuantity::Rate ? "counts/s" : "channels";
    data.Title = QStringLiteral("Cs-137 check source: %1 (%2)")
                     .arg(quantity == QcQuantity::Centroid ? QStringLiteral("centroid")
                          : quantity == QcQuantity::Fwhm   ? QStringLiteral("FWHM")
                                                           : QStringLiteral("net rate"),
                          QLatin1String(unit));
    data.FromZero = false;
    data.PointLegend = QStringLiteral("check +/- 1 s.u.");
    for (std::size_t i = 0; i < checks.size(); ++i)
        data.Points.push_back({checks[i].RecordedAt, chart.Values[i], UncertaintyOf(checks[i], quantity), std::nullopt,
                               !chart.Flags.empty() && chart.Flags[i].Any()});
    if (chart.Limits) {
        const double m = chart.Limits->Mean, s = chart.Limits->Sd;
        data.Lines = {{QStringLiteral("mean"), m, QColor(0x30, 0x30, 0x30), false},
                      {QStringLiteral("+2 s warning"), m + 2 * s, QColor(0xe0, 0x90, 0x00), true},
                      {QStringLiteral("-2 s warning"), m - 2 * s, QColor(0xe0, 0x90, 0x00), true},
                      {QStringLiteral("+3 s action"), m + 3 * s, QColor(0xd0, 0x10, 0x10), false},
                      {QStringLiteral("-3 s action"), m - 3 * s, QColor(0xd0, 0x10, 0x10), false}};
    }
    return data;
}

// Tests in order: no checks, then the age of the last check, then whether the last check is beyond
// an action limit. Only the first problem found is returned. Warnings and run rules on the last
// check do not lock. A check recorded 30 h before `now` with a 24 h limit is refused as "30.0 h
// old". A `RecordedAt` later than `now` gives a negative age, which passes the age test.
std::optional<QString> QcLockProblem(const std::vector<QcCheck>& checks, int baseline, double maxAgeHours,
                                     const QDateTime& now)
{
    if (checks.empty())
        return QStringLiteral("no check of the check source is recorded");
    const QcCheck& last = checks.back();
    const double ageHours = last.RecordedAt.secsTo(now) / 3600.0;
    if (ageHours > maxAgeHours)
        return QStringLiteral("the last check (%1, %2) is %3 h old, more than %4 h")
            .arg(last.Sequence)
            .arg(last.RecordedAt.toString(Qt::ISODate))
            .arg(ageHours, 0, 'f', 1)
            .arg(maxAgeHours);
    QStringList out;
    for (QcQuantity q : Quantities) {
        const QcChart chart = WorkOutQcChart(ValuesOf(checks, q), baseline);
        // Each quantity whose last flag is `BeyondAction` is named with its z, for example "fwhm
        // at 3.4 s". All such quantities are joined into one message.
        if (!chart.Flags.empty() && chart.Flags.back().BeyondAction)
            out << QStringLiteral("%1 at %2 s").arg(QLatin1String(QcQuantityName(q))).arg(chart.Z.back(), 0, 'f', 1);
    }
    if (!out.isEmpty())
        return QStringLiteral("the last check (%1) is beyond its action limits: %2")
            .arg(last.Sequence)
            .arg(out.join(QStringLiteral(", ")));
    return std::nullopt;
}

// Returns nothing when the caller may go on, or an exit code after a message. Without `--qc-lock`,
// its companion options are refused and nothing else is checked.
std::optional<int> CheckQcLock(const ParsedArguments& a, const char* usage, std::ostream& err)
{
    for (const char* option : {"--qc-max-age", "--qc-baseline"})
        if (a.Has(QLatin1String(option)) && !a.Has(QStringLiteral("--qc-lock")))
            return UsageError(err, QStringLiteral("%1 goes with --qc-lock").arg(QLatin1String(option)), usage);
    if (!a.Has(QStringLiteral("--qc-lock")))
        return std::nullopt;
    double maxAge = 24;
    if (a.Has(QStringLiteral("--qc-max-age"))) {
        bool ok = false;
        maxAge = a.Value(QStringLiteral("--qc-max-age")).toDouble(&ok);
        // The `!(maxAge > 0)` form also rejects NaN. The accepted range runs from just above 0 up
        // to 24 × 366 = 8784 hours.
        if (!ok || !(maxAge > 0) || maxAge > 24 * 366)
            return UsageError(err, QStringLiteral("--qc-max-age must be a number of hours above 0"), usage);
    }
    std::optional<RegisterLocation> location;
    int baseline = 0;
    if (const auto end = ChecksAt(a, usage, err, location, baseline))
        return *end;
    QcRegister reg(*location);
    const auto checks = reg.List();
    if (!checks)
        return Failure(err, QStringLiteral("--qc-lock: the checks cannot be read: %1").arg(reg.Error()));
    // The age is measured against the current UTC time.
    if (const auto problem = QcLockProblem(*checks, baseline, maxAge, QDateTime::currentDateTimeUtc()))
        return Failure(err, QStringLiteral("--qc-lock: no run is started: %1").arg(*problem));
    return std::nullopt;
}

// Takes the sub-command from the first positional argument. A missing or unknown sub-command gives
// a usage error listing the three that exist.
int Qc(const QStringList& args, std::ostream& out, std::ostream& err)
{
    ParsedArguments a;
    if (const std::optional<int> end = ParseCommand(
            args, {{"--results", true}, {"--baseline", true}, {"--json", false}, {"--quantity", true}, {"-o", true}},
            QcUsage, a, out, err))
        return *end;
    const QString what = a.Positional.value(0);
    if (what == QLatin1String("add"))
        return Add(a, out, err);
    if (what == QLatin1String("list"))
        return List(a, out, err);
    if (what == QLatin1String("chart"))
        return Chart(a, err);
    return UsageError(err, QStringLiteral("qc add, qc list or qc chart"), QcUsage);
}

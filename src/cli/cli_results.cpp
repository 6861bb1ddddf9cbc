#include "cli/cli_results.h"

#include "cli/cli_arguments.h"
#include "results/result_text.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <cmath>
#include <ostream>
#include <tuple>

namespace {

const char* const ResultsUsage =
    "usage: tolvane-cli results list [--since DATE] [--until DATE] [--sample-id ID]\n"
    "                                [--above NUCLIDE=BQKG] [--json|--csv] [--results WHERE]\n"
    "       tolvane-cli results show ID [--json] [--results WHERE]\n"
    "       tolvane-cli results verify ID [--results WHERE]\n"
    "Looks up the results register, where every activity result is kept.\n"
    "list     the records, newest first: --since and --until a date (YYYY-MM-DD,\n"
    "         a whole day in UTC) or a time (YYYY-MM-DDTHH:MM[:SS], UTC) of\n"
    "         recording; --sample-id the sample ID exactly; --above a nuclide\n"
    "         (Cs-All, Cs-134, Cs-137, K-40) whose activity is above BQKG\n"
    "show     the whole record, by its id or its uuid\n"
    "verify   whether the sample and background files are still the ones the\n"
    "         result came from (their SHA-256); exit code 1 when one is not\n"
    "--results none, postgresql://host/dbname, sqlite:///path or a file path;\n"
    "         without it TOLVANE_RESULTS, else ~/.local/share/tolvane/results.sqlite.\n";

void Print(std::ostream& out, const QString& text) { out << text.toUtf8().constData(); }

// A date is a whole day; a time is taken as it is. Both in UTC.
std::optional<QDateTime> ParseWhen(const QString& text, bool endOfDay)
{
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid() && text.size() == 10)
        return QDateTime(endOfDay ? day.addDays(1) : day, QTime(0, 0), QTimeZone::utc());
    QString t = text;
    if (t.endsWith(QLatin1Char('Z')))
        t.chop(1);
    for (const char* format : {"yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        QDateTime when = QDateTime::fromString(t, QLatin1String(format));
        if (when.isValid()) {
            when.setTimeZone(QTimeZone::utc());
            return when;
        }
    }
    return std::nullopt;
}

std::optional<int> OpenForLookup(const ParsedArguments& a, std::unique_ptr<ResultRecorder>& recorder,
                                 std::ostream& err)
{
    if (const std::optional<int> end = MakeRecorder(a, recorder, ResultsUsage, err))
        return end;
    if (!recorder->InUse())
        return Failure(err, QStringLiteral("no results register is in use (--results none)"));
    // A lookup is a start too: what waits in the spool is delivered first,
    // so it is found.
    const SpoolDelivery delivered = recorder->DeliverSpool();
    if (delivered.Waiting > 0)
        Failure(err, QStringLiteral("warning: %1 result(s) still wait in %2 (%3)")
                         .arg(delivered.Waiting)
                         .arg(recorder->Spool().Folder(), delivered.Problem));
    if (!recorder->Register()->Open())
        return Failure(err, recorder->Register()->Error());
    return std::nullopt;
}

int List(const QStringList& args, std::ostream& out, std::ostream& err)
{
    ParsedArguments a;
    if (const std::optional<int> end = ParseCommand(args,
                                                    {{"--since", true},
                                                     {"--until", true},
                                                     {"--sample-id", true},
                                                     {"--above", true},
                                                     {"--json", false},
                                                     {"--csv", false},
                                                     {"--results", true}},
                                                    ResultsUsage, a, out, err))
        return *end;
    if (!a.Positional.isEmpty())
        return UsageError(err, QStringLiteral("results list takes no file"), ResultsUsage);
    if (a.Has(QStringLiteral("--json")) && a.Has(QStringLiteral("--csv")))
        return UsageError(err, QStringLiteral("--json and --csv exclude each other"), ResultsUsage);
    ResultFilter filter;
    for (const auto& [option, field, endOfDay] : {std::tuple{"--since", &filter.Since, false},
                                                  std::tuple{"--until", &filter.Until, true}}) {
        if (!a.Has(QLatin1String(option)))
            continue;
        const auto when = ParseWhen(a.Value(QLatin1String(option)), endOfDay);
        if (!when)
            return UsageError(err,
                              QStringLiteral("%1 \"%2\" is no date (YYYY-MM-DD) or time (YYYY-MM-DDTHH:MM:SS)")
                                  .arg(QLatin1String(option), a.Value(QLatin1String(option))),
                              ResultsUsage);
        *field = *when;
    }
    filter.SampleId = a.Value(QStringLiteral("--sample-id"));
    if (a.Has(QStringLiteral("--above"))) {
        const QString above = a.Value(QStringLiteral("--above"));
        const qsizetype equals = above.indexOf(QLatin1Char('='));
        bool number = false;
        const double value = equals < 0 ? 0 : above.mid(equals + 1).toDouble(&number);
        filter.AboveRow = NuclideRow(above.left(equals));
        if (equals < 0 || !number || !filter.AboveRow || !std::isfinite(value))
            return UsageError(err,
                              QStringLiteral("--above \"%1\": give NUCLIDE=BQKG, the nuclide one of Cs-All, Cs-134, "
                                             "Cs-137, K-40")
                                  .arg(above),
                              ResultsUsage);
        filter.AboveActivity = value;
    }
    std::unique_ptr<ResultRecorder> recorder;
    if (const std::optional<int> end = OpenForLookup(a, recorder, err))
        return *end;
    const auto records = recorder->Register()->List(filter);
    if (!records)
        return Failure(err, recorder->Register()->Error());
    if (a.Has(QStringLiteral("--json")))
        out << ResultsJson(*records).constData();
    else if (a.Has(QStringLiteral("--csv")))
        Print(out, ResultsCsv(*records));
    else
        Print(out, ResultsTable(*records));
    return cli_exit::Ok;
}

// `show` and `verify`: the record named, or the failure exit code.
std::optional<int> FindNamed(const QStringList& args, bool json, ParsedArguments& a, ResultRecord& record,
                             std::ostream& out, std::ostream& err)
{
    const std::initializer_list<OptionSpec> withJson{{"--json", false}, {"--results", true}};
    const std::initializer_list<OptionSpec> plain{{"--results", true}};
    if (const std::optional<int> end = ParseCommand(args, json ? withJson : plain, ResultsUsage, a, out, err))
        return end;
    if (a.Positional.size() != 1)
        return UsageError(err, QStringLiteral("name one result by its id or uuid"), ResultsUsage);
    std::unique_ptr<ResultRecorder> recorder;
    if (const std::optional<int> end = OpenForLookup(a, recorder, err))
        return end;
    const auto found = recorder->Register()->Find(a.Positional[0]);
    if (!found) {
        if (!recorder->Register()->Error().isEmpty())
            return Failure(err, recorder->Register()->Error());
        return Failure(err, QStringLiteral("no result \"%1\" in %2")
                                .arg(a.Positional[0], recorder->Register()->Location().Describe()));
    }
    record = *found;
    return std::nullopt;
}

int Show(const QStringList& args, std::ostream& out, std::ostream& err)
{
    ParsedArguments a;
    ResultRecord r;
    if (const std::optional<int> end = FindNamed(args, true, a, r, out, err))
        return *end;
    if (a.Has(QStringLiteral("--json")))
        out << QJsonDocument(ResultJson(r)).toJson(QJsonDocument::Indented).constData();
    else
        Print(out, ResultText(r));
    return cli_exit::Ok;
}

int Verify(const QStringList& args, std::ostream& out, std::ostream& err)
{
    ParsedArguments a;
    ResultRecord r;
    if (const std::optional<int> end = FindNamed(args, false, a, r, out, err))
        return *end;
    bool same = true;
    QString text = QStringLiteral("result %1 (%2)\n").arg(r.Number).arg(r.Uuid);
    for (const FileVerdict& v : VerifyResultFiles(r)) {
        text += VerdictText(v) + QLatin1Char('\n');
        same = same && v.Check == FileCheck::Same;
    }
    Print(out, text);
    return same ? cli_exit::Ok : cli_exit::Failed;
}

}  // namespace

std::optional<int> MakeRecorder(const ParsedArguments& a, std::unique_ptr<ResultRecorder>& recorder,
                                const char* usage, std::ostream& err)
{
    QString error;
    const std::optional<RegisterLocation> location = ChooseRegisterLocation(
        a.Has(QStringLiteral("--results")) ? std::optional<QString>(a.Value(QStringLiteral("--results"))) : std::nullopt,
        &error);
    if (!location)
        return UsageError(err, error, usage);
    recorder = std::make_unique<ResultRecorder>(*location, ResultsDataFolder());
    return std::nullopt;
}

void RecordCliResult(ResultRecorder& recorder, ResultRecord& record, const QString& sample, std::ostream& err)
{
    if (!recorder.InUse())
        return;
    const RecordOutcome outcome = RecordResult(recorder, record, ResultOrigin::Cli);
    const QString where = recorder.InUse() ? recorder.Register()->Location().Describe() : QString();
    if (outcome.Fate == RecordFate::Spooled)
        Failure(err, QStringLiteral("warning: %1: result not recorded in %2 (%3); it waits in %4 and is recorded "
                                    "when the register answers again")
                         .arg(sample, where, outcome.Problem, recorder.Spool().Folder()));
    else if (outcome.Fate == RecordFate::Lost)
        Failure(err, QStringLiteral("warning: %1: result not recorded in %2, nor kept to be recorded later (%3)")
                         .arg(sample, where, outcome.Problem));
}

int Results(const QStringList& args, std::ostream& out, std::ostream& err)
{
    const QString sub = args.value(0);
    if (sub == QLatin1String("list"))
        return List(args.mid(1), out, err);
    if (sub == QLatin1String("show"))
        return Show(args.mid(1), out, err);
    if (sub == QLatin1String("verify"))
        return Verify(args.mid(1), out, err);
    if (sub == QLatin1String("--help") || sub == QLatin1String("-h"))
        return (out << ResultsUsage, cli_exit::Ok);
    return UsageError(err,
                      sub.isEmpty() ? QStringLiteral("results needs list, show or verify")
                                    : QStringLiteral("unknown results command \"%1\"").arg(sub),
                      ResultsUsage);
}

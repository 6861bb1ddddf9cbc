/*
 * The `results` subcommands of the command line, over the results register. Results reads the
 * subcommand and hands the rest of the arguments to one handler. The lookups (list, show, verify,
 * chart) parse their options, open the register through OpenForLookup and then read records.
 * audit, upgrade and backup go through OnRegister, which hands the register to the command's own
 * lambda. Every handler returns the exit code and writes what it has to say on `out` and `err`.
 * MakeRecorder and RecordCliResult are shared with the commands that record results.
 */
#include "cli/cli_results.h"

#include "cli/cli_arguments.h"
#include "cli/cli_commands.h"
#include "report/results_chart.h"
#include "results/result_chain.h"
#include "results/result_text.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <tuple>

namespace {

// The text printed after every usage error and for --help. Keep its list of options and
// subcommands in step with the option specs and the dispatch table in Results.
const char* const ResultsUsage =
    "usage: tolvane-cli results list [--since DATE] [--until DATE] [--sample-id ID]\n"
    "                                [--above NUCLIDE=BQKG] [--limit N] [--offset N]\n"
    "                                [--json|--csv] [--results WHERE]\n"
    "       tolvane-cli results show ID [--json] [--results WHERE]\n"
    "       tolvane-cli results verify ID [--results WHERE]\n"
    "       tolvane-cli results audit [--head PLACE:SHA256] [--results WHERE]\n"
    "       tolvane-cli results upgrade [--results WHERE]\n"
    "       tolvane-cli results backup DEST [--results WHERE]\n"
    "       tolvane-cli results chart [--row NUCLIDE] [list's filters] [--screening SET]\n"
    "                                 -o FILE.png|svg|pdf [--results WHERE]\n"
    "Looks up the results register, where every activity result is kept.\n"
    "list     the records, newest first: --since and --until a date (YYYY-MM-DD,\n"
    "         a whole day in UTC) or a time (YYYY-MM-DDTHH:MM[:SS], UTC) the\n"
    "         register took the result (on a server by its own clock);\n"
    "         --sample-id the sample ID exactly; --above a nuclide\n"
    "         (Cs-All, Cs-134, Cs-137, K-40) whose activity is above BQKG;\n"
    "         --limit at most N records, --offset skipping the N newest\n"
    "show     the whole record, by its id or its uuid\n"
    "verify   whether the sample and background files are still the ones the\n"
    "         result came from (their SHA-256), and the activity worked out\n"
    "         from them again against the recorded figures; exit code 1 when\n"
    "         a file or a figure is not the same\n"
    "audit    walks the register's hash chain and names every record changed,\n"
    "         missing or out of order; exit code 1 when there is one. It ends\n"
    "         with the chain's head: note it elsewhere and give it again with\n"
    "         --head, so that records taken off the end are found too\n"
    "upgrade  makes the register or brings it up to this program's layout\n"
    "         (on a server, as the register's owner)\n"
    "backup   a consistent copy of an SQLite register into DEST, also while\n"
    "         stations record\n"
    "chart    one row (Cs-All unless --row) of the records list's filters choose,\n"
    "         over the time each was counted: each result with its uncertainty,\n"
    "         its detection limit where that was above it, and with --screening\n"
    "         the set's limit and screening level as lines\n"
    "Lookups, audit and backup only read the register.\n"
    "--results none, postgresql://host/dbname, sqlite:///path or a file path;\n"
    "         without it TOLVANE_RESULTS, else ~/.local/share/tolvane/results.sqlite.\n";

// QString goes to the stream as UTF-8 bytes, so non-ASCII text such as sample IDs or paths comes
// out whole.
void Print(std::ostream& out, const QString& text) { out << text.toUtf8().constData(); }

// A date is a whole day; a time is taken as it is. Both in UTC.
std::optional<QDateTime> ParseWhen(const QString& text, bool endOfDay)
{
    // A bare date must be exactly ten characters. Longer ISO text that QDate might also accept
    // falls through to the time formats below.
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid() && text.size() == 10)
        return QDateTime(endOfDay ? day.addDays(1) : day, QTime(0, 0), QTimeZone::utc());
    // A single trailing 'Z' is dropped so that "...T12:00Z" parses with the same formats as
    // "...T12:00".
    QString t = text;
    if (t.endsWith(QLatin1Char('Z')))
        t.chop(1);
    // The formats are tried in order, with seconds before without, 'T' before a space. Fractional
    // seconds or an offset such as +02:00 match none of them, and the caller reports a usage
    // error.
    for (const char* format : {"yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        QDateTime when = QDateTime::fromString(t, QLatin1String(format));
        if (when.isValid()) {
            // setTimeZone keeps the wall-clock fields and labels them UTC; nothing is converted
            // from local time.
            when.setTimeZone(QTimeZone::utc());
            return when;
        }
    }
    return std::nullopt;
}

// The register of the command, to be looked up only: nothing is made,
// migrated or delivered. What waits in the spool is named, so a result
// not yet recorded is not taken for a missing one.
std::optional<int> OpenForLookup(const ParsedArguments& a, std::unique_ptr<ResultRecorder>& recorder,
                                 std::ostream& err)
{
    // Each step returns the exit code of the first failure, so a later step never runs on a
    // register that could not be chosen or opened.
    if (const std::optional<int> end = MakeRecorder(a, recorder, ResultsUsage, err))
        return end;
    if (!recorder->InUse())
        return Failure(err, QStringLiteral("no results register is in use (--results none)"));
    // The spool warning goes out through Failure only to print it; its exit code is dropped, so
    // the lookup still goes on.
    if (const size_t waiting = recorder->Spool().Waiting().size(); waiting > 0)
        Failure(err, QStringLiteral("warning: %1 result(s) wait in %2 and are recorded with the next result")
                         .arg(waiting)
                         .arg(recorder->Spool().Folder()));
    // OpenToLook is the read-only open: nothing is made or migrated here, unlike Upgrade.
    if (!recorder->Register()->OpenToLook())
        return Failure(err, recorder->Register()->Error());
    return std::nullopt;
}

// The count given for `option` as a non-negative number. An absent option counts as 0. Returns
// nullopt for text that is not an integer, a negative number, or one above INT_MAX. It parses into
// qint64 so that values just past the int range are caught rather than wrapped.
std::optional<qint64> Count(const ParsedArguments& a, const char* option)
{
    if (!a.Has(QLatin1String(option)))
        return 0;
    bool ok = false;
    const qint64 n = a.Value(QLatin1String(option)).toLongLong(&ok);
    if (!ok || n < 0 || n > std::numeric_limits<int>::max())
        return std::nullopt;
    return n;
}

// A command's own options with those of ParseFilter and --results.
std::vector<OptionSpec> WithFilter(std::vector<OptionSpec> options)
{
    // These specs must match the options ParseFilter reads. A command built with WithFilter that
    // ParseFilter then reads would otherwise reject them as unknown.
    options.insert(options.end(), {{"--since", true},
                                   {"--until", true},
                                   {"--sample-id", true},
                                   {"--above", true},
                                   {"--limit", true},
                                   {"--offset", true},
                                   {"--results", true}});
    return options;
}

// The records --since, --until, --sample-id, --above, --limit and --offset
// choose; the usage exit code, told on `err`, for a value that is none.
std::optional<int> ParseFilter(const ParsedArguments& a, ResultFilter& filter, std::ostream& err)
{
    // One loop for both bounds: each tuple pairs the option with a pointer to the filter field it
    // fills and whether a bare date means the end of that day.
    for (const auto& [option, field, endOfDay] : {std::tuple{"--since", &filter.Since, false},
                                                  std::tuple{"--until", &filter.Until, true}}) {
        if (!a.Has(QLatin1String(option)))
            continue;
        // For --until, a bare date turns into midnight starting the next day, so the whole named
        // day falls before the bound.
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
        // With no '=' nothing is parsed and `number` stays false, so the check below rejects the
        // value. For example, "Cs-137=50" gives equals 6, value 50 and the Cs-137 row.
        const double value = equals < 0 ? 0 : above.mid(equals + 1).toDouble(&number);
        // Given a negative count, QString::left returns the whole string; when there is no '=',
        // the equals < 0 check below rejects it anyway.
        filter.AboveRow = NuclideRow(above.left(equals));
        if (equals < 0 || !number || !filter.AboveRow || !std::isfinite(value))
            return UsageError(err,
                              QStringLiteral("--above \"%1\": give NUCLIDE=BQKG, the nuclide one of Cs-All, Cs-134, "
                                             "Cs-137, K-40")
                                  .arg(above),
                              ResultsUsage);
        filter.AboveActivity = value;
    }
    for (const char* option : {"--limit", "--offset"}) {
        const std::optional<qint64> n = Count(a, option);
        if (!n)
            return UsageError(err,
                              QStringLiteral("%1 \"%2\" is no count of records")
                                  .arg(QLatin1String(option), a.Value(QLatin1String(option))),
                              ResultsUsage);
        // The third character tells the two options apart: 'l' in "--limit", 'o' in "--offset". An
        // absent option has come back from Count as 0 and is stored as that.
        if (option[2] == 'l')
            filter.Limit = int(*n);
        else
            filter.Offset = *n;
    }
    return std::nullopt;
}

int List(const QStringList& args, std::ostream& out, std::ostream& err)
{
    ParsedArguments a;
    // --json and --csv are this command's only own options; the filter and --results options come
    // from WithFilter.
    if (const std::optional<int> end =
            ParseCommand(args, WithFilter({{"--json", false}, {"--csv", false}}), ResultsUsage, a, out, err))
        return *end;
    if (!a.Positional.isEmpty())
        return UsageError(err, QStringLiteral("results list takes no file"), ResultsUsage);
    if (a.Has(QStringLiteral("--json")) && a.Has(QStringLiteral("--csv")))
        return UsageError(err, QStringLiteral("--json and --csv exclude each other"), ResultsUsage);
    ResultFilter filter;
    if (const std::optional<int> end = ParseFilter(a, filter, err))
        return *end;
    std::unique_ptr<ResultRecorder> recorder;
    if (const std::optional<int> end = OpenForLookup(a, recorder, err))
        return *end;
    // Streamed: each record is written as it is read, so a long register
    // is never held whole.
    const ListFormat format = a.Has(QStringLiteral("--json"))  ? ListFormat::Json
                              : a.Has(QStringLiteral("--csv")) ? ListFormat::Csv
                                                               : ListFormat::Table;
    // The writer's sink writes raw bytes to `out`, so JSON and CSV reach the stream unchanged.
    ResultsWriter writer(format, [&out](const QByteArray& bytes) { out.write(bytes.constData(), bytes.size()); });
    const bool listed = recorder->Register()->Each(filter, [&writer](const ResultRecord& r) { writer.Add(r); });
    // Finish runs even after a failed read, so the output already written is closed off before the
    // error is reported.
    writer.Finish();
    if (!listed)
        return Failure(err, recorder->Register()->Error());
    return cli_exit::Ok;
}

// `show` and `verify`: the record named, or the failure exit code.
std::optional<int> FindNamed(const QStringList& args, bool json, ParsedArguments& a, ResultRecord& record,
                             std::ostream& out, std::ostream& err)
{
    // `show` takes --json and `verify` does not. Keeping two spec lists lets `verify --json` fail
    // as an unknown option.
    const std::initializer_list<OptionSpec> withJson{{"--json", false}, {"--results", true}};
    const std::initializer_list<OptionSpec> plain{{"--results", true}};
    if (const std::optional<int> end = ParseCommand(args, json ? withJson : plain, ResultsUsage, a, out, err))
        return end;
    if (a.Positional.size() != 1)
        return UsageError(err, QStringLiteral("name one result by its id or uuid"), ResultsUsage);
    std::unique_ptr<ResultRecorder> recorder;
    if (const std::optional<int> end = OpenForLookup(a, recorder, err))
        return end;
    // Find takes the one name as either a number or a uuid.
    const auto found = recorder->Register()->Find(a.Positional[0]);
    if (!found) {
        // A failed Find with an empty Error means no record has that name. A non-empty Error means
        // the lookup itself failed and is reported as such.
        if (!recorder->Register()->Error().isEmpty())
            return Failure(err, recorder->Register()->Error());
        // The name is passed through TerminalText before printing, since it is user text echoed to
        // the terminal.
        return Failure(err, QStringLiteral("no result \"%1\" in %2")
                                .arg(TerminalText(a.Positional[0]), recorder->Register()->Location().Describe()));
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
    // JSON is printed indented; anything else gets the plain-text form of the record.
    if (a.Has(QStringLiteral("--json")))
        out << QJsonDocument(ResultJson(r)).toJson(QJsonDocument::Indented).constData();
    else
        Print(out, ResultText(r));
    return cli_exit::Ok;
}

// The result worked out again from the files on disk against the figures
// recorded; false when they differ or the files cannot be worked out. A
// count screened until decided records its figures with the background
// scaled unrounded; those are tried when whole counts do not give the
// recorded figures.
bool WorkedOutAgain(const ResultRecord& r, QString& text)
{
    // `error` is shared by every attempt below, so on failure it holds the message of the last
    // attempt that ran.
    QString error;
    const std::unique_ptr<ActivityFile> background = ReadActivityFile(r.BackgroundPath, &error);
    std::optional<SampleActivity> worked;
    // `same` indexes the worked-out table by the record's row positions, so both must list the
    // nuclides in the same order and number.
    auto same = [&r](const SampleActivity& w) {
        for (size_t i = 0; i < r.Rows.size(); ++i)
            // The register keeps the calculation's single-precision
            // figures as the shortest decimals naming them.
            if (float(r.Rows[i].Activity) != w.Table()[i].Activity ||
                float(r.Rows[i].Uncertainty) != w.Table()[i].Uncertainty)
                return false;
        return true;
    };
    // A result held on its gain is re-binned by the very factors recorded.
    std::optional<GainStabilisation> held;
    // Gain factors found in the note mean only the forced re-binning is tried; none of the
    // background-scaling fallbacks below applies to such a result.
    if (const auto factors = ReadGainFactors(r.Note.toStdString())) {
        held = GainStabilisation{};
        held->Force = true;
        held->SampleFactor = factors->first;
        held->BackgroundFactor = factors->second;
    }
    // With no readable background, `worked` stays empty and the message from ReadActivityFile is
    // reported below.
    if (background && held) {
        worked = WorkOutSample(r.SamplePath, *background, &error, nullptr, BackgroundScaling::WholeCounts, &*held);
        if (worked && same(*worked))
            text += QStringLiteral("worked out with the spectra re-binned by the gain factors recorded\n");
    } else if (background) {
        // Whole-count scaling is tried first. Unrounded and then real-number scaling are tried
        // only while the figures still differ. A fallback replaces `worked` only when it matches,
        // so a total mismatch is reported against the whole-count figures.
        worked = WorkOutSample(r.SamplePath, *background, &error);
        if (worked && !same(*worked))
            if (auto unrounded = WorkOutSample(r.SamplePath, *background, &error, nullptr, BackgroundScaling::Unrounded);
                unrounded && same(*unrounded)) {
                worked = std::move(unrounded);
                text += QStringLiteral("worked out with the background scaled unrounded, as a screening count is\n");
            }
        if (worked && !same(*worked))
            if (auto real = WorkOutSample(r.SamplePath, *background, &error, nullptr, BackgroundScaling::RealNumbers);
                real && same(*real)) {
                worked = std::move(real);
                text += QStringLiteral("worked out with the background scaled in real numbers, as a monitoring "
                                       "interval is\n");
            }
    }
    if (!worked) {
        text += QStringLiteral("the activity cannot be worked out again (%1)\n").arg(error);
        return false;
    }
    // Every row is printed, matching or not, so the output shows which nuclide differs and by how
    // much.
    for (size_t i = 0; i < r.Rows.size(); ++i) {
        const ResultRow& was = r.Rows[i];
        const ActivityRow& now = worked->Table()[i];
        const bool rowSame = float(was.Activity) == now.Activity && float(was.Uncertainty) == now.Uncertainty;
        text += QStringLiteral("%1: recorded %2 +/- %3, worked out now %4 +/- %5 Bq/Kg%6\n")
                    .arg(QString::fromLatin1(ResultNuclides[i]), QString::number(was.Activity),
                         QString::number(was.Uncertainty), QString::number(double(now.Activity)),
                         QString::number(double(now.Uncertainty)),
                         rowSame ? QString() : QStringLiteral(": DIFFERS"));
    }
    // The result is whether every row matches, not just whether a calculation succeeded.
    return same(*worked);
}

int Verify(const QStringList& args, std::ostream& out, std::ostream& err)
{
    ParsedArguments a;
    ResultRecord r;
    if (const std::optional<int> end = FindNamed(args, false, a, r, out, err))
        return *end;
    // `same` is cleared by any file verdict other than Same, and that also skips the
    // recalculation.
    bool same = true;
    QString text = QStringLiteral("result %1 (%2)\n").arg(r.Number).arg(r.Uuid);
    for (const FileVerdict& v : VerifyResultFiles(r)) {
        text += TerminalText(VerdictText(v)) + QLatin1Char('\n');
        same = same && v.Check == FileCheck::Same;
    }
    // The figures are worked out again only from the very files recorded.
    if (same)
        same = WorkedOutAgain(r, text);
    Print(out, text);
    return same ? cli_exit::Ok : cli_exit::Failed;
}

// `results audit|upgrade|backup`: the register named in the arguments
// (with `positional` file names and `options` beside --results) handed to
// `act`.
int OnRegister(const QStringList& args, const char* what, int positional, std::ostream& out, std::ostream& err,
               const std::function<int(ResultsRegister&, const ParsedArguments&)>& act,
               std::vector<OptionSpec> options = {})
{
    ParsedArguments a;
    // --results is appended here, so a caller lists only the options of its own command.
    options.push_back({"--results", true});
    if (const std::optional<int> end = ParseCommand(args, options, ResultsUsage, a, out, err))
        return *end;
    // `positional` is 0 or 1 for the callers here. The message picks "takes no file" or "needs one
    // file" from it.
    if (a.Positional.size() != qsizetype(positional))
        return UsageError(err,
                          positional == 0 ? QStringLiteral("results %1 takes no file").arg(QLatin1String(what))
                                          : QStringLiteral("results %1 needs one file").arg(QLatin1String(what)),
                          ResultsUsage);
    std::unique_ptr<ResultRecorder> recorder;
    // Unlike OpenForLookup, this neither opens the register read-only nor warns about the spool:
    // each action works on the register as it needs.
    if (const std::optional<int> end = MakeRecorder(a, recorder, ResultsUsage, err))
        return *end;
    if (!recorder->InUse())
        return Failure(err, QStringLiteral("no results register is in use (--results none)"));
    return act(*recorder->Register(), a);
}

int Audit(const QStringList& args, std::ostream& out, std::ostream& err)
{
    return OnRegister(
        args, "audit", 0, out, err,
        [&](ResultsRegister& reg, const ParsedArguments& a) {
        // A register of a layout before the chain has nothing to walk yet.
        const std::optional<int> layout = reg.StoredSchemaVersion();
        if (layout && *layout > 0 && *layout < 3)
            return Failure(err, QStringLiteral("%1 holds register layout %2, which has no hash chain yet; \"tolvane-cli "
                                               "results upgrade\" (by its owner, on a server) chains its records")
                                    .arg(reg.Location().Describe())
                                    .arg(*layout));
        ChainAudit audit;
        if (a.Has(QStringLiteral("--head"))) {
            // PLACE is 1 to 18 digits with no leading zero, so it always fits the qint64
            // toLongLong gives. SHA256 is 64 hex digits of either case.
            static const QRegularExpression form(QStringLiteral("^([1-9][0-9]{0,17}):([0-9A-Fa-f]{64})$"));
            const QRegularExpressionMatch head = form.match(a.Value(QStringLiteral("--head")));
            if (!head.hasMatch())
                return UsageError(err, QStringLiteral("--head takes PLACE:SHA256 as an audit printed it"), ResultsUsage);
            audit.ExpectHead(head.captured(1).toLongLong(), head.captured(2));
        }
        // Each record in chain order is fed to the audit; the findings are only read after the
        // whole walk.
        if (!reg.EachInChain([&audit](const ResultRecord& r) { audit.Add(r); }))
            return Failure(err, reg.Error());
        bool broken = false;
        for (const AuditFinding& f : audit.Findings()) {
            Print(out, TerminalText(f.Text) + QLatin1Char('\n'));
            // NotChecked findings are printed but do not count as a break; any other kind makes
            // the exit code Failed.
            broken = broken || f.What != AuditFinding::Kind::NotChecked;
        }
        Print(out, QStringLiteral("%1: %2 record(s) in the chain checked; %3\n")
                       .arg(reg.Location().Describe())
                       .arg(audit.Checked())
                       .arg(broken ? QStringLiteral("the register was CHANGED past the program")
                                   : QStringLiteral("no record changed, missing or out of order")));
        // The head is printed so that it can be given back with --head on a later audit.
        if (const QString head = audit.Head(); !head.isEmpty())
            Print(out, QStringLiteral("head: %1\n").arg(head));
        return broken ? cli_exit::Failed : cli_exit::Ok;
        },
        {{"--head", true}});
}

int Upgrade(const QStringList& args, std::ostream& out, std::ostream& err)
{
    return OnRegister(args, "upgrade", 0, out, err, [&](ResultsRegister& reg, const ParsedArguments&) {
        // The layout is read before upgrading so the message can tell what it was. An unreadable
        // layout stops the command before Upgrade runs.
        const std::optional<int> before = reg.StoredSchemaVersion();
        if (!before)
            return Failure(err, reg.Error());
        if (!reg.Upgrade())
            return Failure(err, reg.Error());
        // At or past RegisterSchemaVersion the report says nothing was to do, even though Upgrade
        // has already been called.
        Print(out, *before >= RegisterSchemaVersion
                       ? QStringLiteral("%1: register layout %2, nothing to do\n")
                             .arg(reg.Location().Describe())
                             .arg(*before)
                       : QStringLiteral("%1: register layout %2 brought up to %3\n")
                             .arg(reg.Location().Describe())
                             .arg(*before)
                             .arg(RegisterSchemaVersion));
        return cli_exit::Ok;
    });
}

int Backup(const QStringList& args, std::ostream& out, std::ostream& err)
{
    return OnRegister(args, "backup", 1, out, err, [&](ResultsRegister& reg, const ParsedArguments& a) {
        const QStringList& files = a.Positional;
        // The destination is made absolute so that the comparison and the message name the same
        // file, wherever the command was run from.
        const QString destination = QFileInfo(files[0]).absoluteFilePath();
        // QFileInfo equality compares the resolved paths, so a relative or differently spelled
        // path to the live SQLite file is still refused.
        if (QFileInfo(destination) == QFileInfo(reg.Location().SqlitePath))
            return UsageError(err, QStringLiteral("the backup would overwrite the register itself"), ResultsUsage);
        if (!reg.Backup(destination))
            return Failure(err, reg.Error());
        Print(out, QStringLiteral("%1 copied to %2\n").arg(reg.Location().Describe(), destination));
        return cli_exit::Ok;
    });
}

}  // namespace

std::optional<int> MakeRecorder(const ParsedArguments& a, std::unique_ptr<ResultRecorder>& recorder,
                                const char* usage, std::ostream& err)
{
    QString error;
    // With no --results, nullopt is passed and ChooseRegisterLocation falls back on its own, as
    // the header describes. A location it cannot make gives the usage exit code with its message.
    const std::optional<RegisterLocation> location = ChooseRegisterLocation(
        a.Has(QStringLiteral("--results")) ? std::optional<QString>(a.Value(QStringLiteral("--results"))) : std::nullopt,
        &error);
    if (!location)
        return UsageError(err, error, usage);
    recorder = std::make_unique<ResultRecorder>(*location, ResultsDataFolder());
    return std::nullopt;
}

bool RecordCliResult(ResultRecorder& recorder, ResultRecord& record, const QString& sample, std::ostream& err)
{
    // With the register off (--results none), nothing is recorded and that counts as success.
    if (!recorder.InUse())
        return true;
    const RecordOutcome outcome = RecordResult(recorder, record, ResultOrigin::Cli);
    // The location is described after RecordResult, from the recorder's state at that point; with
    // no register in use it stays empty.
    const QString where = recorder.InUse() ? recorder.Register()->Location().Describe() : QString();
    // Every result set aside in the spool gets its own warning, whatever became of this one.
    for (const QString& aside : outcome.SetAside)
        Failure(err, QStringLiteral("warning: a result waiting in the spool: %1").arg(TerminalText(aside)));
    switch (outcome.Fate) {
    case RecordFate::Recorded:
    // Recorded and NotKept need no message; Spooled and Refused only warn, since the result is
    // still kept somewhere.
    case RecordFate::NotKept: return true;
    case RecordFate::Spooled:
        Failure(err, QStringLiteral("warning: %1: result not recorded in %2 (%3); it waits in %4 and is recorded "
                                    "when the register answers again")
                         .arg(sample, where, outcome.Problem, recorder.Spool().Folder()));
        return true;
    case RecordFate::Refused:
        Failure(err, QStringLiteral("warning: %1: result refused by %2 (%3); it is kept aside in %4")
                         .arg(sample, where, TerminalText(outcome.Problem), outcome.Aside));
        return true;
    case RecordFate::Lost:
        Failure(err, QStringLiteral("%1: the result could be NEITHER recorded in %2 NOR kept to be recorded later "
                                    "(%3); it is only in this output")
                         .arg(sample, where, outcome.Problem));
        // Lost is the only fate that returns false: the result exists nowhere but in this
        // command's output.
        return false;
    }
    return true;
}

// The records chosen, as a chart of one row over time.
int Chart(const QStringList& args, std::ostream& out, std::ostream& err)
{
    ParsedArguments a;
    if (const std::optional<int> end = ParseCommand(
            args, WithFilter({{"--row", true}, {"--screening", true}, {"--screening-file", true}, {"-o", true}}),
            ResultsUsage, a, out, err))
        return *end;
    if (!a.Positional.isEmpty() || !a.Has(QStringLiteral("-o")))
        return UsageError(err, QStringLiteral("results chart needs -o FILE.png, .svg or .pdf"), ResultsUsage);
    // NuclideRow is called even without --row; only an explicit --row that names no nuclide is an
    // error, and no --row gives row 0 through value_or.
    const std::optional<int> row = NuclideRow(a.Value(QStringLiteral("--row")));
    if (a.Has(QStringLiteral("--row")) && !row)
        return UsageError(err, QStringLiteral("--row is one of Cs-All, Cs-134, Cs-137, K-40"), ResultsUsage);
    ResultFilter filter;
    if (const std::optional<int> end = ParseFilter(a, filter, err))
        return *end;
    std::optional<ScreeningRule> screening;
    if (const std::optional<int> end = ChooseScreeningRule(a, screening, ResultsUsage, err))
        return *end;
    const QString target = a.Value(QStringLiteral("-o"));
    // The output path is checked before the register is opened, so a bad target fails without
    // touching the register.
    if (const std::optional<int> end = RefuseLongPaths(err, {target}))
        return *end;
    if (const std::optional<int> end = RefuseOutput(err, target))
        return *end;
    std::unique_ptr<ResultRecorder> recorder;
    if (const std::optional<int> end = OpenForLookup(a, recorder, err))
        return *end;
    std::vector<ResultRecord> records;
    // Unlike List, every chosen record is held in memory, since the chart needs them all at once.
    if (!recorder->Register()->Each(filter, [&records](const ResultRecord& r) { records.push_back(r); }))
        return Failure(err, recorder->Register()->Error());
    // Listed newest first; the chart runs forward in time.
    std::reverse(records.begin(), records.end());
    QString why;
    if (!SaveResultsChart(ChartOfRecords(records, row.value_or(0), screening), target, &why))
        return Failure(err, QStringLiteral("%1: %2").arg(target, why));
    return cli_exit::Ok;
}

int Results(const QStringList& args, std::ostream& out, std::ostream& err)
{
    const QString sub = args.value(0);
    using Command = int (*)(const QStringList&, std::ostream&, std::ostream&);
    // Each name maps to a handler that gets the arguments after the subcommand.
    static const std::pair<const char*, Command> commands[] = {{"list", List},     {"show", Show},
                                                               {"verify", Verify}, {"audit", Audit},
                                                               {"upgrade", Upgrade}, {"backup", Backup},
                                                               {"chart", Chart}};
    for (const auto& [name, run] : commands)
        if (sub == QLatin1String(name))
            return run(args.mid(1), out, err);
    if (sub == QLatin1String("--help") || sub == QLatin1String("-h"))
        return (out << ResultsUsage, cli_exit::Ok);
    return UsageError(err,
                      sub.isEmpty() ? QStringLiteral("results needs list, show, verify, audit, upgrade, backup or chart")
                                    : QStringLiteral("unknown results command \"%1\"").arg(sub),
                      ResultsUsage);
}

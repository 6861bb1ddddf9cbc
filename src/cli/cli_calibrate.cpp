/*
 * Implements the calibrate command, which turns a background spectrum and one reference spectrum
 * per nuclide into a calibration profile written as JSON. ChooseProfile, which other commands use,
 * loads a profile and attaches the sample's mass. Calibrate checks all options and paths before it
 * reads any file. It then reads the spectra, passes them to MakeCalibrationProfile, writes the
 * result through SaveAtomically and prints a summary of responses and decayed certificates.
 * DateOption parses the dates both of them take as text.
 */
#include "cli/cli_calibrate.h"

#include "activity/calibration.h"
#include "cli/cli_commands.h"
#include "files/atomic_save.h"
#include "activity/profile_file.h"

#include <QTimeZone>
#include <cmath>
#include <memory>
#include <ostream>

namespace {

const char* const CalibrateUsage =
    "usage: tolvane-cli calibrate --background BG --reference FILE:NUCLIDE=ACTIVITY@DATE[+-U] ...\n"
    "                             --mass KG --name NAME -o PROFILE\n"
    "Makes a calibration profile for one geometry (detector, shield, container\n"
    "filled to KG kilograms) from one reference measurement per nuclide: Cs-134,\n"
    "Cs-137 and K-40. Each --reference names its spectrum file, the nuclide, the\n"
    "certificate's activity concentration in Bq/Kg at the certificate's DATE\n"
    "(YYYY-MM-DD or an ISO date and time, UTC) and its standard uncertainty U, in\n"
    "Bq/Kg or with % relative (default 0), e.g. ref137.dat:Cs-137=5000@2024-03-01+-2%.\n"
    "The certificate is decayed to the reference's acquisition date (half-lives\n"
    "from the DDEP table). The net rate of each window over that activity is the\n"
    "response; its uncertainty combines the counting and the certificate.\n"
    "Refused, with every reason, and nothing written: a nuclide missing or given\n"
    "twice, a certificate dated after its measurement, a reference whose net\n"
    "count in its own window is uncertain by more than 5 %, a response that cannot\n"
    "tell the nuclides apart. PROFILE is readable JSON holding its own SHA-256;\n"
    "a profile changed afterwards is refused where it is used.\n";

// One parsed --reference. Uncertainty is already absolute here, with any percentage converted.
struct ReferenceOption {
    QString File;
    ProfileNuclide Nuclide = ProfileNuclide::Cs137;
    double Activity = 0;
    QDateTime Date;
    double Uncertainty = 0;  // Bq/Kg
};

// FILE:NUCLIDE=ACTIVITY@DATE[+-U]; the file may hold ':' itself, so the
// nuclide is after the last one before the '='.
std::optional<ReferenceOption> ParseReference(const QString& text, QString* error)
{
    ReferenceOption r;
    // Example: in "C:/r.dat:K-40=800@2024-03-01T10:00+-5%", the last ':' before '=' gives the file
    // "C:/r.dat" and the nuclide "K-40". The colons in the time lie after '=' and are not
    // searched.
    const qsizetype eq = text.lastIndexOf(QLatin1Char('='));
    const qsizetype colon = eq < 0 ? -1 : text.left(eq).lastIndexOf(QLatin1Char(':'));
    // The first '@' after '=' ends the activity. What follows is the date with an optional
    // uncertainty.
    const qsizetype at = text.indexOf(QLatin1Char('@'), eq + 1);
    // colon <= 0 also refuses an empty file name, as in ":Cs-137=...".
    if (eq < 0 || colon <= 0 || at < 0) {
        *error = QStringLiteral("--reference \"%1\": FILE:NUCLIDE=ACTIVITY@DATE[+-U] expected").arg(text);
        return std::nullopt;
    }
    r.File = text.left(colon);
    const QString nuclide = text.mid(colon + 1, eq - colon - 1);
    const auto n = ProfileNuclideNamed(nuclide);
    if (!n) {
        *error = QStringLiteral("--reference \"%1\": unknown nuclide \"%2\" (Cs-134, Cs-137 or K-40)").arg(text, nuclide);
        return std::nullopt;
    }
    r.Nuclide = *n;
    bool ok = false;
    r.Activity = text.mid(eq + 1, at - eq - 1).toDouble(&ok);
    if (!ok || !std::isfinite(r.Activity)) {
        *error = QStringLiteral("--reference \"%1\": the activity is no number").arg(text);
        return std::nullopt;
    }
    QString date = text.mid(at + 1);
    // "+-" splits the date from the uncertainty. A time-zone offset such as +02:00 holds no "+-"
    // and stays in the date.
    const qsizetype pm = date.indexOf(QLatin1String("+-"));
    if (pm >= 0) {
        QString u = date.mid(pm + 2);
        date = date.left(pm);
        const bool relative = u.endsWith(QLatin1Char('%'));
        if (relative)
            u.chop(1);
        r.Uncertainty = u.toDouble(&ok);
        if (!ok || !std::isfinite(r.Uncertainty) || r.Uncertainty < 0) {
            *error = QStringLiteral("--reference \"%1\": the uncertainty is no number of 0 or more").arg(text);
            return std::nullopt;
        }
        // A percentage becomes Bq/Kg through the activity parsed above: 2% of 5000 is 100.
        if (relative)
            r.Uncertainty *= r.Activity / 100;
    }
    r.Date = DateOption(date);
    if (!r.Date.isValid()) {
        *error = QStringLiteral("--reference \"%1\": the date \"%2\" is no YYYY-MM-DD or ISO date and time")
                     .arg(text, date);
        return std::nullopt;
    }
    return r;
}

// Six significant digits: 5000 prints as 5000 and 1234567 as 1.23457e+06.
QString Figure(double v) { return QString::number(v, 'g', 6); }

}  // namespace

QDateTime DateOption(const QString& text)
{
    // A bare date means midnight UTC: "2024-03-01" gives 2024-03-01T00:00Z.
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return QDateTime(date, QTime(0, 0), QTimeZone::utc());
    QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return {};
    // A time without an offset is read as UTC, not local time. setTimeZone keeps the clock
    // reading, so "2024-03-01T12:00" is 12:00 UTC. "2024-03-01T12:00+02:00" converts to 10:00 UTC.
    if (t.timeSpec() == Qt::LocalTime)
        t.setTimeZone(QTimeZone::utc());
    return t.toUTC();
}

int Calibrate(const QStringList& args, std::ostream& out, std::ostream& err)
{
    ParsedArguments a;
    if (const std::optional<int> end = ParseCommand(args,
                                                    {{"--background", true},
                                                     {"--reference", OptionValue::Repeated},
                                                     {"--mass", true},
                                                     {"--name", true},
                                                     {"-o", true}},
                                                    CalibrateUsage, a, out, err))
        return *end;
    // Every one of these options must be present, and for --reference at least one occurrence is
    // needed.
    for (const char* required : {"--background", "--reference", "--mass", "--name", "-o"})
        if (!a.Has(QLatin1String(required)) && a.Values(QLatin1String(required)).isEmpty())
            return UsageError(err, QStringLiteral("calibrate needs %1").arg(QLatin1String(required)), CalibrateUsage);
    if (!a.Positional.isEmpty())
        return UsageError(err, QStringLiteral("calibrate takes no file but with its options"), CalibrateUsage);
    bool ok = false;
    const double mass = a.Value(QStringLiteral("--mass")).toDouble(&ok);
    // The negated comparison refuses NaN, and isfinite refuses infinity.
    if (!ok || !(mass > 0) || !std::isfinite(mass))
        return UsageError(err, QStringLiteral("--mass must be the reference's mass in kg, above 0"), CalibrateUsage);
    QString error;
    std::vector<ReferenceOption> options;
    // The first bad --reference stops the command with its own message.
    for (const QString& text : a.Values(QStringLiteral("--reference"))) {
        const auto r = ParseReference(text, &error);
        if (!r)
            return UsageError(err, error, CalibrateUsage);
        options.push_back(*r);
    }
    const QString target = a.Value(QStringLiteral("-o"));
    // Every path, inputs and output alike, is length-checked before any file is read. The output
    // place is checked before any work, so a refusal leaves nothing half done.
    QStringList paths{a.Value(QStringLiteral("--background")), target};
    for (const ReferenceOption& r : options)
        paths << r.File;
    if (const std::optional<int> end = RefuseLongPaths(err, paths))
        return *end;
    if (const std::optional<int> end = RefuseOutput(err, target))
        return *end;

    // An unreadable file ends the command with the reader's message before a profile is attempted.
    const std::unique_ptr<ActivityFile> background = ReadActivityFile(a.Value(QStringLiteral("--background")), &error);
    if (!background)
        return Failure(err, error);
    std::vector<std::unique_ptr<ActivityFile>> files;
    std::vector<CalibrationReference> references;
    for (const ReferenceOption& r : options) {
        files.push_back(ReadActivityFile(r.File, &error));
        if (!files.back())
            return Failure(err, error);
        const ActivityFile& f = *files.back();
        // Each reference pairs the spectrum's counts and header with its origin path and SHA-256
        // and with the certificate fields of its --reference.
        references.push_back({{f.File.Counts, f.File.Header}, f.Origin.Path, f.Origin.Sha256, r.Nuclide, r.Activity,
                              r.Date, r.Uncertainty});
    }
    const CalibrationOutcome made =
        MakeCalibrationProfile(a.Value(QStringLiteral("--name")), mass,
                               {background->File.Counts, background->File.Header}, references,
                               QDateTime::currentDateTimeUtc());
    // Without a profile, every reason for refusal is listed one per line, and nothing is written.
    if (!made.Profile) {
        err << "tolvane-cli: no profile made; the references cannot calibrate:\n";
        for (const QString& why : made.Refusals)
            err << "  " << why.toLocal8Bit().constData() << '\n';
        return cli_exit::Failed;
    }
    const QByteArray json = ProfileJson(*made.Profile);
    // The lambda returns the stream's state after writing the whole JSON, which is false when the
    // write failed.
    if (!SaveAtomically(target, [&](std::ostream& s) { return bool(s.write(json.constData(), json.size())); }))
        return Failure(err, QStringLiteral("%1: cannot be written").arg(target));

    const CalibrationProfile& p = *made.Profile;
    QString t = QStringLiteral("profile %1 (reference mass %2 kg), SHA-256 %3\n")
                    .arg(p.Name, Figure(p.ReferenceMassKg), ProfileSha256(p));
    t += QStringLiteral("counts per second per Bq/Kg   Cs-134        Cs-137        K-40\n");
    const char* windows[3] = {"K-40 window  ", "Cs-All window", "Cs-134 window"};
    // Row w prints Response[w][0..2], with w running over the labels in windows, and its columns
    // sit under the header line's nuclide names.
    for (size_t w = 0; w < 3; ++w) {
        t += QStringLiteral("  %1").arg(QLatin1String(windows[w]));
        for (size_t n = 0; n < 3; ++n)
            t += QStringLiteral("  %1").arg(QString::asprintf("%.4e", p.Response[w][n]));
        t += QLatin1Char('\n');
    }
    // One line per stored reference: the certificate's activity and date, then the activity
    // decayed to the measurement time.
    for (const ProfileReference& r : p.References)
        t += QStringLiteral("  %1: %2 Bq/Kg at %3, %4 Bq/Kg at the measurement (%5)\n")
                 .arg(QLatin1String(ProfileNuclideNames[size_t(r.Nuclide)]), Figure(r.CertificateActivity),
                      r.CertificateDate.toString(Qt::ISODate), Figure(r.ActivityAtMeasurement),
                      r.MeasuredAt.toString(Qt::ISODate));
    out << t.toLocal8Bit().constData();
    return cli_exit::Ok;
}

std::optional<int> ChooseProfile(const ParsedArguments& a, std::optional<ProfileChoice>& choice, const char* usage,
                                 std::ostream& err)
{
    // Without --profile nothing is chosen and choice stays empty. --mass or --decay-to given
    // without it is a usage error.
    const bool profile = a.Has(QStringLiteral("--profile")), massGiven = a.Has(QStringLiteral("--mass"));
    if (!profile) {
        if (massGiven || a.Has(QStringLiteral("--decay-to")))
            return UsageError(err, QStringLiteral("--mass and --decay-to go with --profile"), usage);
        return std::nullopt;
    }
    if (!massGiven)
        return UsageError(err, QStringLiteral("--profile needs --mass KG, the sample's mass"), usage);
    // Here --mass is the sample's mass rather than the reference mass that calibrate takes, and
    // ParseSampleMass decides whether it is acceptable.
    const std::optional<double> mass = ParseSampleMass(a.Value(QStringLiteral("--mass")));
    if (!mass)
        return UsageError(err, QStringLiteral("--mass must be the sample's mass in kg, above 0 and at most 1000"), usage);
    std::optional<QDateTime> decayTo;
    if (a.Has(QStringLiteral("--decay-to"))) {
        // An invalid --decay-to stops the command before the profile file is touched.
        decayTo = DateOption(a.Value(QStringLiteral("--decay-to")));
        if (!decayTo->isValid())
            return UsageError(err, QStringLiteral("--decay-to \"%1\" is no YYYY-MM-DD or ISO date and time")
                                       .arg(a.Value(QStringLiteral("--decay-to"))),
                              usage);
    }
    const QString path = a.Value(QStringLiteral("--profile"));
    // The profile path is length-checked like every other path.
    if (const std::optional<int> end = RefuseLongPaths(err, {path}))
        return *end;
    QString why;
    choice = ReadProfileFile(path, &why);
    if (!choice)
        return Failure(err, why);
    // The sample mass and decay date are set on what ReadProfileFile returned, after a successful
    // read.
    choice->MassKg = *mass;
    choice->DecayTo = decayTo;
    return std::nullopt;
}

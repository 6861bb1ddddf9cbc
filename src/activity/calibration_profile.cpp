/*
 * Writes a calibration profile as indented JSON that carries the SHA-256 of its own content, reads
 * such a file back, and judges whether a response can calibrate. ContentJson builds every field
 * but the hash, and ProfileJson and ProfileSha256 hash its compact form. ParseProfileJson removes
 * "sha256", hashes what remains the same way and refuses any mismatch before it reads a figure.
 * Both reading and making end in ResponseProblem. The decay helpers move certificate activities to
 * a measurement's date.
 */
#include "activity/calibration_profile.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <cmath>

namespace {

const QString FormatName = QStringLiteral("tolvane calibration profile");
// ParseProfileJson refuses a file whose version differs from this. A file without a version reads
// as version 0.
constexpr int FormatVersion = 1;

QString DateText(const QDateTime& t) { return t.toUTC().toString(Qt::ISODate); }

QDateTime DateOf(const QJsonValue& v)
{
    // Text that does not parse as an ISO date gives a null QDateTime rather than an error.
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODate);
    return t.isValid() ? t.toUTC() : QDateTime();
}

QJsonArray MatrixJson(const ResponseMatrix& m)
{
    QJsonArray rows;
    // Rows are windows by ROI and columns are nuclides by index, the layout MatrixOf reads back.
    for (const auto& row : m)
        rows.append(QJsonArray{row[0], row[1], row[2]});
    return rows;
}

bool MatrixOf(const QJsonValue& v, ResponseMatrix& m)
{
    const QJsonArray rows = v.toArray();
    if (rows.size() != 3)
        return false;
    for (int w = 0; w < 3; ++w) {
        const QJsonArray row = rows[w].toArray();
        if (row.size() != 3)
            return false;
        for (int n = 0; n < 3; ++n) {
            // A missing, non-numeric or infinite entry fails the whole matrix. Entries stored
            // before it stay in m, but the caller then refuses the file.
            if (!row[n].isDouble() || !std::isfinite(row[n].toDouble()))
                return false;
            m[size_t(w)][size_t(n)] = row[n].toDouble();
        }
    }
    return true;
}

// Everything but the hash; the hash is of this, compact, keys sorted (as
// QJsonObject keeps them).
QJsonObject ContentJson(const CalibrationProfile& p)
{
    QJsonArray references;
    for (const ProfileReference& r : p.References)
        references.append(QJsonObject{
            {QStringLiteral("nuclide"), QLatin1String(ProfileNuclideNames[size_t(r.Nuclide)])},
            {QStringLiteral("file"), r.File},
            {QStringLiteral("file_sha256"), r.Sha256},
            {QStringLiteral("certificate_activity_bq_kg"), r.CertificateActivity},
            {QStringLiteral("certificate_date"), DateText(r.CertificateDate)},
            {QStringLiteral("certificate_uncertainty_bq_kg"), r.CertificateUncertainty},
            {QStringLiteral("measured_at"), DateText(r.MeasuredAt)},
            {QStringLiteral("activity_at_measurement_bq_kg"), r.ActivityAtMeasurement},
        });
    QJsonArray windows, nuclides;
    // These fixed labels, with their channel ranges, enter the hash, so changing one changes the
    // SHA-256 computed for any profile.
    for (const char* w : {"K-40 686-756", "Cs-All 272-354", "Cs-134 372-420"})
        windows.append(QLatin1String(w));
    for (const char* n : ProfileNuclideNames)
        nuclides.append(QLatin1String(n));
    return QJsonObject{
        {QStringLiteral("format"), FormatName},
        {QStringLiteral("version"), FormatVersion},
        {QStringLiteral("name"), p.Name},
        {QStringLiteral("reference_mass_kg"), p.ReferenceMassKg},
        {QStringLiteral("made_at"), DateText(p.MadeAt)},
        {QStringLiteral("windows"), windows},
        {QStringLiteral("nuclides"), nuclides},
        {QStringLiteral("response_cps_per_bq_kg"), MatrixJson(p.Response)},
        {QStringLiteral("response_uncertainty"), MatrixJson(p.ResponseUncertainty)},
        {QStringLiteral("references"), references},
    };
}

QString HashOf(const QJsonObject& content)
{
    // QCryptographicHash gives lower-case hex, which is why the stated hash is lowered before the
    // comparison.
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(content).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
            .toHex());
}

}  // namespace

std::optional<ProfileNuclide> ProfileNuclideNamed(const QString& name)
{
    // The match ignores case. The array index becomes the enum value, so ProfileNuclideNames must
    // follow the enum's order.
    for (std::size_t i = 0; i < ProfileNuclideNames.size(); ++i)
        if (name.compare(QLatin1String(ProfileNuclideNames[i]), Qt::CaseInsensitive) == 0)
            return ProfileNuclide(i);
    return std::nullopt;
}

// The same hash ProfileJson writes, computed without building the indented file.
QString ProfileSha256(const CalibrationProfile& profile) { return HashOf(ContentJson(profile)); }

QByteArray ProfileJson(const CalibrationProfile& profile)
{
    QJsonObject o = ContentJson(profile);
    // The hash is taken before its key is added, so it never covers itself.
    o[QStringLiteral("sha256")] = HashOf(o);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

ProfileRead ParseProfileJson(const QByteArray& bytes)
{
    ProfileRead read;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        read.Error = QStringLiteral("not a calibration profile (no JSON object: %1)").arg(error.errorString());
        return read;
    }
    QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != FormatName) {
        read.Error = QStringLiteral("not a calibration profile (\"format\" is not \"%1\")").arg(FormatName);
        return read;
    }
    if (o.value(QStringLiteral("version")).toInt() != FormatVersion) {
        read.Error = QStringLiteral("a calibration profile of version %1, this program reads version %2")
                         .arg(o.value(QStringLiteral("version")).toInt())
                         .arg(FormatVersion);
        return read;
    }
    // take removes the key, leaving o as the content that was hashed when the file was written.
    read.Sha256 = o.take(QStringLiteral("sha256")).toString();
    // The content as it stands, hashed as it was when written: any change
    // to a figure, a name or a reference shows.
    if (read.Sha256.isEmpty() || HashOf(o) != read.Sha256.toLower()) {
        read.Error = QStringLiteral("the profile was changed after it was made (its SHA-256 no longer matches "
                                    "its content); make it again with tolvane-cli calibrate");
        return read;
    }
    CalibrationProfile p;
    // Name, mass and date are read without checks. ResponseProblem judges the mass below.
    p.Name = o.value(QStringLiteral("name")).toString();
    p.ReferenceMassKg = o.value(QStringLiteral("reference_mass_kg")).toDouble();
    p.MadeAt = DateOf(o.value(QStringLiteral("made_at")));
    if (!MatrixOf(o.value(QStringLiteral("response_cps_per_bq_kg")), p.Response) ||
        !MatrixOf(o.value(QStringLiteral("response_uncertainty")), p.ResponseUncertainty)) {
        read.Error = QStringLiteral("the profile's response is not 3 x 3 numbers");
        return read;
    }
    // A missing "references" array gives none. Each entry must name a known nuclide; any other
    // field that is missing reads as empty, 0 or a null date.
    for (const QJsonValue& v : o.value(QStringLiteral("references")).toArray()) {
        const QJsonObject r = v.toObject();
        const auto nuclide = ProfileNuclideNamed(r.value(QStringLiteral("nuclide")).toString());
        if (!nuclide) {
            read.Error = QStringLiteral("a reference of the profile names no nuclide it knows");
            return read;
        }
        p.References.push_back({*nuclide, r.value(QStringLiteral("file")).toString(),
                                r.value(QStringLiteral("file_sha256")).toString(),
                                r.value(QStringLiteral("certificate_activity_bq_kg")).toDouble(),
                                DateOf(r.value(QStringLiteral("certificate_date"))),
                                r.value(QStringLiteral("certificate_uncertainty_bq_kg")).toDouble(),
                                DateOf(r.value(QStringLiteral("measured_at"))),
                                r.value(QStringLiteral("activity_at_measurement_bq_kg")).toDouble()});
    }
    if (const QString problem = ResponseProblem(p); !problem.isEmpty()) {
        read.Error = problem;
        return read;
    }
    read.Profile = std::move(p);
    return read;
}

QString ResponseProblem(const CalibrationProfile& p)
{
    // NaN fails the > 0 test, so it is refused along with zero, negatives and infinity.
    if (!(p.ReferenceMassKg > 0) || !std::isfinite(p.ReferenceMassKg))
        return QStringLiteral("the profile has no positive reference mass");
    const ResponseMatrix& m = p.Response;
    // Each nuclide must answer in the window that is its own, with an
    // uncertainty that still leaves a detection limit (k u < 1).
    for (int n = 0; n < 3; ++n) {
        const double own = m[size_t(OwnWindow[size_t(n)])][size_t(n)];
        const double u = p.ResponseUncertainty[size_t(OwnWindow[size_t(n)])][size_t(n)];
        if (!(own > 0))
            return QStringLiteral("%1 gives no counts in its own window").arg(QLatin1String(ProfileNuclideNames[size_t(n)]));
        // A negative or NaN uncertainty fails u >= 0. Example: an own response of 0.02 with u
        // 0.011 is 55 % and is refused.
        if (!(u >= 0) || u / own > 0.5)
            return QStringLiteral("%1's response is uncertain by more than 50 %")
                .arg(QLatin1String(ProfileNuclideNames[size_t(n)]));
    }
    // The threshold is relative to the own-window product. With own responses of 0.02, 0.03 and
    // 0.01 the product is 6e-6, so the determinant must exceed 6e-12 in size. A NaN determinant
    // fails the comparison.
    const double det = ResponseDeterminant(m);
    // Against the product of the own-window responses: a response whose
    // windows cannot tell the nuclides apart solves to noise.
    if (!(std::abs(det) > 1e-6 * m[2][0] * m[1][1] * m[0][2]))
        return QStringLiteral("the response cannot tell the three nuclides apart (its windows answer alike)");
    return {};
}

double ResponseDeterminant(const ResponseMatrix& m)
{
    // Cofactor expansion along the first row.
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

double DecayFactor(ProfileNuclide nuclide, double days)
{
    // Example: Cs-137's 30.05 a is about 10975.5 days, and after that many days the factor is 0.5.
    // Negative days give a factor above 1.
    return std::exp(-std::log(2.0) * days / HalfLifeDays[size_t(nuclide)]);
}

double DaysBetween(const QDateTime& from, const QDateTime& to)
{
    // 86,400,000 ms to a day, so 36 hours gives 1.5.
    return double(from.msecsTo(to)) / 86400000.0;
}

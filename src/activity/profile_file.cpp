/*
 * Turns a profile file path and a typed mass into a ProfileChoice, plus the status and note lines
 * that describe it. ReadProfileFile and ParseSampleMass each refuse on their own terms.
 * ReadProfileForWindow checks the path, then the mass, then reads the file, and ApplyProfileChoice
 * puts the outcome into the state. ProfileLine and ProfileNote give the same text for a choice
 * before the calculation and for a profile as applied.
 */
#include "activity/profile_file.h"

#include "files/regular_files.h"

#include <QStringList>
#include <cmath>

std::optional<ProfileChoice> ReadProfileFile(const QString& path, QString* error)
{
    QString why;
    const std::optional<std::string> bytes = ReadRegularFile(path, &why);
    if (!bytes) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    }
    ProfileRead read = ParseProfileJson(QByteArray::fromStdString(*bytes));
    if (!read.Profile) {
        *error = QStringLiteral("%1: %2").arg(path, read.Error);
        return std::nullopt;
    }
    ProfileChoice choice;
    choice.Profile = std::move(*read.Profile);
    choice.Sha256 = read.Sha256;
    return choice;
}

std::optional<double> ParseSampleMass(const QString& text)
{
    bool ok = false;
    const double mass = text.trimmed().toDouble(&ok);
    // `!(mass > 0)` also turns away NaN, which fails every comparison; " 2.5 " gives 2.5, while
    // "0" and "1000.5" give nothing.
    if (!ok || !(mass > 0) || mass > 1000 || !std::isfinite(mass))
        return std::nullopt;
    return mass;
}

QString ProfileStatusText(const ProfileChoice& c)
{
    return QStringLiteral("Profile %1, sample %2 kg (reference %3 kg)")
        .arg(c.Profile.Name, QString::number(c.MassKg, 'g', 6), QString::number(c.Profile.ReferenceMassKg, 'g', 6));
}

namespace {

QString Line(const QString& name, const QString& sha256, double mass, double referenceMass,
             const std::optional<QDateTime>& decayTo)
{
    QString line = QStringLiteral("profile %1 (SHA-256 %2), sample %3 kg, reference %4 kg")
                       .arg(name, sha256, QString::number(mass, 'g', 6), QString::number(referenceMass, 'g', 6));
    if (decayTo)
        line += QStringLiteral(", decayed to %1").arg(decayTo->toString(Qt::ISODate));
    return line;
}

QString Note(const QString& line, const ResponseMatrix& response)
{
    QStringList figures;
    for (const auto& row : response)
        for (double v : row)
            figures << QString::number(v, 'g', 6);
    return QStringLiteral("%1, response %2 cps per Bq/Kg").arg(line, figures.join(QLatin1Char(' ')));
}

}  // namespace

QString ProfileNote(const ProfileApplied& p) { return Note(ProfileLine(p), p.Response); }
QString ProfileNote(const ProfileChoice& c) { return Note(ProfileLine(c), c.Profile.Response); }

QString ProfileLine(const ProfileApplied& p)
{
    return Line(p.Name, p.Sha256, p.MassKg, p.ReferenceMassKg, p.DecayTo);
}

QString ProfileLine(const ProfileChoice& c)
{
    return Line(c.Profile.Name, c.Sha256, c.MassKg, c.Profile.ReferenceMassKg, c.DecayTo);
}

WindowProfileChoice ReadProfileForWindow(const QString& path, const QString& massText)
{
    // An empty path is accepted before any mass check, so a blank mass field does not block going
    // back to the built-in factors.
    if (path.trimmed().isEmpty())
        return {true, std::nullopt, QStringLiteral("Built-in factors from the next Bq Calic")};
    const std::optional<double> mass = ParseSampleMass(massText);
    // The mass is checked before the file is read, so a bad mass is reported without opening the
    // file.
    if (!mass)
        return {false, std::nullopt, QStringLiteral("Error ! Sample mass: kg above 0, at most 1000")};
    QString why;
    std::optional<ProfileChoice> choice = ReadProfileFile(path, &why);
    if (!choice)
        return {false, std::nullopt, QStringLiteral("Error ! ") + why};
    choice->MassKg = *mass;
    const QString status = ProfileStatusText(*choice) + QStringLiteral(" from the next Bq Calic");
    return {true, std::move(choice), status};
}

void ApplyProfileChoice(AcquisitionState& state, const WindowProfileChoice& choice)
{
    // The choice, a profile or none, replaces the one before only when accepted; the status is
    // written either way.
    if (choice.Accepted)
        state.ChosenProfile = choice.Choice;
    state.Readouts.Edit1 = choice.Status;
}

#include "results/result_text.h"

#include "files/atomic_save.h"
#include "files/regular_files.h"
#include "results/result_fields.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>
#include <ostream>

namespace {

QString CsvCell(QString text)
{
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

// A value as text: numbers with a decimal point and every digit they hold.
QString ValueText(const ResultField& f, const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (f.Type) {
    case FieldType::Real: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    case FieldType::Integer: return QString::number(v.toLongLong());
    case FieldType::Text: return v.toString();
    }
    return {};
}

QString Shown(double v) { return QString::asprintf("%.1f", v); }

}  // namespace

QString ResultsCsv(const std::vector<ResultRecord>& records)
{
    QStringList header{QStringLiteral("id")};
    for (const ResultField& f : ResultFields())
        header << f.Name;
    QString text = header.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (const ResultRecord& r : records) {
        QStringList cells{QString::number(r.Number)};
        for (const ResultField& f : ResultFields())
            cells << CsvCell(ValueText(f, f.Get(r)));
        text += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text;
}

QJsonObject ResultJson(const ResultRecord& r)
{
    QJsonObject o{{QStringLiteral("id"), r.Number}};
    for (const ResultField& f : ResultFields()) {
        const QVariant v = f.Get(r);
        o[f.Name] = v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(v);
    }
    return o;
}

QByteArray ResultsJson(const std::vector<ResultRecord>& records)
{
    QJsonArray a;
    for (const ResultRecord& r : records)
        a.append(ResultJson(r));
    return QJsonDocument(a).toJson(QJsonDocument::Indented);
}

QString ResultsTable(const std::vector<ResultRecord>& records)
{
    QString text = QStringLiteral("%1  %2  %3").arg(QStringLiteral("id"), 6).arg(QStringLiteral("recorded (UTC)"), -20)
                       .arg(QStringLiteral("sample ID"), -31);
    for (const char* nuclide : ResultNuclides)
        text += QStringLiteral("  %1").arg(QString::fromLatin1(nuclide) + QStringLiteral(" Bq/Kg"), 14);
    text += QLatin1Char('\n');
    for (const ResultRecord& r : records) {
        text += QStringLiteral("%1  %2  %3")
                    .arg(r.Number, 6)
                    .arg(r.RecordedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), -20)
                    .arg(r.SampleId, -31);
        for (const ResultRow& row : r.Rows)
            text += QStringLiteral("  %1").arg(Shown(row.Activity), 14);
        if (r.Incomplete)
            text += QStringLiteral("  incomplete");
        text += QLatin1Char('\n');
    }
    return text;
}

QString ResultText(const ResultRecord& r)
{
    QString text = QStringLiteral("id: %1\n").arg(r.Number);
    for (const ResultField& f : ResultFields())
        text += QStringLiteral("%1: %2\n").arg(f.Name, ValueText(f, f.Get(r)));
    return text;
}

std::vector<FileVerdict> VerifyResultFiles(const ResultRecord& r)
{
    std::vector<FileVerdict> verdicts;
    for (const auto& [role, path, sha] : {std::tuple{"sample", r.SamplePath, r.SampleSha256},
                                          std::tuple{"background", r.BackgroundPath, r.BackgroundSha256}}) {
        FileVerdict v;
        v.Role = QString::fromLatin1(role);
        v.Path = path;
        if (!QFileInfo::exists(path)) {
            v.Check = FileCheck::Missing;
        } else if (const std::optional<std::string> bytes = ReadRegularFile(path, &v.Why); !bytes) {
            v.Check = FileCheck::Unreadable;
        } else {
            v.Check = Sha256Hex(QByteArray::fromStdString(*bytes)) == sha ? FileCheck::Same : FileCheck::Changed;
        }
        verdicts.push_back(v);
    }
    return verdicts;
}

QString VerdictText(const FileVerdict& v)
{
    switch (v.Check) {
    case FileCheck::Same: return QStringLiteral("%1 %2: the same file").arg(v.Role, v.Path);
    case FileCheck::Changed:
        return QStringLiteral("%1 %2: CHANGED since the result (its SHA-256 differs)").arg(v.Role, v.Path);
    case FileCheck::Missing: return QStringLiteral("%1 %2: missing").arg(v.Role, v.Path);
    case FileCheck::Unreadable: return QStringLiteral("%1 %2: cannot be read (%3)").arg(v.Role, v.Path, v.Why);
    }
    return {};
}

ResultFilter DayFilter(const QString& sampleId, std::optional<QDate> from, std::optional<QDate> to)
{
    ResultFilter f;
    f.SampleId = sampleId.trimmed();
    if (from && from->isValid())
        f.Since = QDateTime(*from, QTime(0, 0), QTimeZone::utc());
    if (to && to->isValid())
        f.Until = QDateTime(to->addDays(1), QTime(0, 0), QTimeZone::utc());
    return f;
}

bool SaveResultsCsv(const QString& path, const std::vector<ResultRecord>& records)
{
    const QByteArray text = ResultsCsv(records).toUtf8();
    return SaveAtomically(path, [&text](std::ostream& out) { return bool(out.write(text.constData(), text.size())); });
}

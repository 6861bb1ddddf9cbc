#include "results/result_spool.h"

#include "files/atomic_save.h"
#include "files/regular_files.h"
#include "results/result_fields.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <ostream>

namespace {

const QString SpoolSuffix = QStringLiteral(".json");

}  // namespace

QString SpoolFolderFor(const QString& dataFolder, const QString& registerDescription)
{
    const QByteArray key =
        QCryptographicHash::hash(registerDescription.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return dataFolder + QStringLiteral("/spool/") + QString::fromLatin1(key);
}

QByteArray SpoolText(const ResultRecord& record)
{
    QJsonObject o;
    for (const ResultField& f : ResultFields()) {
        const QVariant v = f.Get(record);
        o[f.Name] = v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(v);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<ResultRecord> RecordFromSpoolText(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    ResultRecord r;
    for (const ResultField& f : ResultFields()) {
        const QJsonValue v = o.value(f.Name);
        if (v.isUndefined() || (v.isNull() && !f.Nullable))
            return std::nullopt;
        f.Set(r, v.isNull() ? QVariant() : v.toVariant());
    }
    if (r.Uuid.isEmpty() || !r.RecordedAt.isValid())
        return std::nullopt;
    return r;
}

bool ResultSpool::Keep(const ResultRecord& record, QString* error)
{
    if (!QDir().mkpath(folder_)) {
        *error = QStringLiteral("%1: the folder cannot be made").arg(folder_);
        return false;
    }
    // The time first, so the names sort as the records were made; a count
    // keeps two records of one millisecond in their order.
    static std::atomic<unsigned> sequence{0};
    const QString name = QStringLiteral("%1-%2-%3%4")
                             .arg(record.RecordedAt.toUTC().toString(QStringLiteral("yyyyMMddTHHmmsszzz")))
                             .arg(sequence++ % 1000000, 6, 10, QLatin1Char('0'))
                             .arg(record.Uuid, SpoolSuffix);
    const QByteArray text = SpoolText(record);
    const QString path = folder_ + QLatin1Char('/') + name;
    if (!SaveAtomically(path, [&text](std::ostream& out) { return bool(out.write(text.constData(), text.size())); })) {
        *error = QStringLiteral("%1: cannot be written").arg(path);
        return false;
    }
    return true;
}

std::vector<SpooledRecord> ResultSpool::Waiting() const
{
    std::vector<SpooledRecord> waiting;
    const QStringList names =
        QDir(folder_).entryList({QLatin1Char('*') + SpoolSuffix}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder_ + QLatin1Char('/') + name;
        const std::optional<std::string> bytes = ReadRegularFile(path, nullptr);
        if (!bytes)
            continue;  // gone meanwhile: another program delivered it
        waiting.push_back({path, RecordFromSpoolText(QByteArray::fromStdString(*bytes))});
    }
    return waiting;
}

bool ResultSpool::Empty() const
{
    return QDir(folder_).entryList({QLatin1Char('*') + SpoolSuffix}, QDir::Files).isEmpty();
}

void ResultSpool::Remove(const QString& file) const
{
    QFile::remove(file);
}

void ResultSpool::SetAside(const QString& file) const
{
    QFile::rename(file, file + QStringLiteral(".bad"));
}

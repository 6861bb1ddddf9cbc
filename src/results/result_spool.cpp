/*
 * Turns results that could not be delivered into JSON files, one per record, in a folder of their
 * own for each register, and reads them back. SpoolText writes every field listed by ResultFields.
 * RecordFromSpoolText checks each field's presence and type against the same list. Keep saves a
 * file through SaveAtomically under a name that sorts by time. Waiting lists the "*.json" files by
 * name and parses each one, keeping the files that fail with the reason. After delivery the caller
 * calls Remove, or SetAside, which renames the file out of the "*.json" pattern and writes a
 * ".why" file beside it.
 */
#include "results/result_spool.h"

#include "files/atomic_save.h"
#include "files/regular_files.h"
#include "results/result_fields.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <cmath>
#include <ostream>

namespace {

// Waiting and Empty match only names that end in this suffix, so a file with ".refused", ".bad" or
// ".why" added after it is no longer listed.
const QString SpoolSuffix = QStringLiteral(".json");

}  // namespace

QString SpoolFolderFor(const QString& dataFolder, const QString& registerDescription)
{
    // The folder is named by the first 16 hex digits of the SHA-256 of the description, so one
    // description always gives the same folder and its text never appears in the path.
    const QByteArray key =
        QCryptographicHash::hash(registerDescription.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return dataFolder + QStringLiteral("/spool/") + QString::fromLatin1(key);
}

QByteArray SpoolText(const ResultRecord& record)
{
    QJsonObject o;
    for (const ResultField& f : ResultFields()) {
        const QVariant v = f.Get(record);
        // A null value is written as an explicit JSON null rather than left out, so the reader can
        // tell an empty field from a missing one.
        o[f.Name] = v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(v);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<ResultRecord> RecordFromSpoolText(const QByteArray& text, QString* why)
{
    // The reason is stored only when the caller passed somewhere to put it.
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return refuse(QStringLiteral("not a whole JSON text (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        return refuse(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();
    ResultRecord r;
    for (const ResultField& f : ResultFields()) {
        const QJsonValue v = o.value(f.Name);
        // A record spooled by a program before layout 3 has none of its
        // fields; each is one a record may lack.
        if (v.isUndefined() && f.Since >= 3 && f.Nullable) {
            f.Set(r, QVariant());
            continue;
        }
        // Any other absent field is refused: a field from layout 1 or 2, or one that may not be
        // null.
        if (v.isUndefined())
            return refuse(QStringLiteral("the field %1 is missing").arg(f.Name));
        if (v.isNull()) {
            if (!f.Nullable)
                return refuse(QStringLiteral("the field %1 is empty (null)").arg(f.Name));
            f.Set(r, QVariant());
            continue;
        }
        // A value of another type is a damaged file, never a 0 or a "yes".
        bool typed = false;
        switch (f.Type) {
        case FieldType::Text: typed = v.isString(); break;
        case FieldType::Real: typed = v.isDouble(); break;
        case FieldType::Boolean: typed = v.isBool(); break;
        case FieldType::Integer:
            // Integers arrive as JSON doubles and must be whole and below 9.0e15 in magnitude: 42
            // passes, 42.5 fails because qint64 truncates it to 42, and 1e16 fails the bound.
            typed = v.isDouble() && v.toDouble() == double(qint64(v.toDouble())) && std::abs(v.toDouble()) < 9.0e15;
            break;
        }
        if (!typed)
            return refuse(QStringLiteral("the field %1 is not of its type").arg(f.Name));
        f.Set(r, f.Type == FieldType::Integer ? QVariant(qint64(v.toDouble())) : v.toVariant());
    }
    // Every field can have its type and the record still be refused: an empty uuid, or a
    // recorded_at that did not become a valid time.
    if (r.Uuid.isEmpty())
        return refuse(QStringLiteral("the record has no uuid"));
    if (!r.RecordedAt.isValid())
        return refuse(QStringLiteral("recorded_at is no time"));
    return r;
}

namespace {

bool SaveText(const QString& path, const QByteArray& text)
{
    return SaveAtomically(path, [&text](std::ostream& out) { return bool(out.write(text.constData(), text.size())); });
}

}  // namespace

bool ResultSpool::Keep(const ResultRecord& record, QString* error)
{
    // mkpath also succeeds when the folder is already there, so a spool folder that was deleted is
    // made again on the next Keep.
    if (!QDir().mkpath(folder_)) {
        *error = QStringLiteral("%1: the folder cannot be made").arg(folder_);
        return false;
    }
    // The time first, so the names sort as the records were made; a count
    // keeps two records of one millisecond in their order.
    static std::atomic<unsigned> sequence{0};
    // The name is the UTC time as yyyyMMddTHHmmsszzz, a six-digit count and the uuid, for example
    // "<time>-000042-<uuid>.json". The count is shared by every ResultSpool in the process and
    // wraps from 999999 to 000000. Zero padding keeps the order the same whether the names are
    // sorted as text or as numbers.
    const QString name = QStringLiteral("%1-%2-%3%4")
                             .arg(record.RecordedAt.toUTC().toString(QStringLiteral("yyyyMMddTHHmmsszzz")))
                             .arg(sequence++ % 1000000, 6, 10, QLatin1Char('0'))
                             .arg(record.Uuid, SpoolSuffix);
    const QString path = folder_ + QLatin1Char('/') + name;
    if (!SaveText(path, SpoolText(record))) {
        *error = QStringLiteral("%1: cannot be written").arg(path);
        return false;
    }
    return true;
}

bool ResultSpool::KeepRefused(const ResultRecord& record, const QString& why, QString* where, QString* error)
{
    if (!QDir().mkpath(folder_)) {
        *error = QStringLiteral("%1: the folder cannot be made").arg(folder_);
        return false;
    }
    // The name comes from the uuid alone and does not end in ".json", so Waiting never lists it,
    // and refusing the same record again overwrites the same pair of files.
    const QString path = folder_ + QLatin1Char('/') + record.Uuid + SpoolSuffix + QStringLiteral(".refused");
    // The two files are written one after the other. If the reason cannot be written, the record
    // file stays in place.
    if (!SaveText(path, SpoolText(record)) || !SaveText(path + QStringLiteral(".why"), why.toUtf8() + '\n')) {
        *error = QStringLiteral("%1: cannot be written").arg(path);
        return false;
    }
    *where = path;
    return true;
}

std::vector<SpooledRecord> ResultSpool::Waiting() const
{
    std::vector<SpooledRecord> waiting;
    // Sorting by name sorts by the time prefix that Keep gives, so the oldest record comes first.
    const QStringList names =
        QDir(folder_).entryList({QLatin1Char('*') + SpoolSuffix}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder_ + QLatin1Char('/') + name;
        QString why;
        const std::optional<std::string> bytes = ReadRegularFile(path, &why);
        if (!bytes) {
            if (QFileInfo::exists(path))
                waiting.push_back({path, std::nullopt, QStringLiteral("cannot be read (%1)").arg(why)});
            continue;  // else gone meanwhile: another program delivered it
        }
        // Each file that could be read gives one entry. If parsing fails, the entry keeps its path
        // with an empty Record and the parser's reason, so the caller can set the file aside.
        waiting.push_back({path, RecordFromSpoolText(QByteArray::fromStdString(*bytes), &why), {}});
        if (!waiting.back().Record)
            waiting.back().Problem = why;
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

QString ResultSpool::SetAside(const QString& file, const QString& why, bool refused) const
{
    const QString aside = file + (refused ? QStringLiteral(".refused") : QStringLiteral(".bad"));
    // If the rename fails, the old name comes back and no ".why" is written, so the file is still
    // listed as waiting.
    if (!QFile::rename(file, aside))
        return file;
    // The result of this save is not checked: the rename has already happened, so the new name is
    // returned even if the reason could not be saved.
    SaveText(aside + QStringLiteral(".why"), why.toUtf8() + '\n');
    return aside;
}

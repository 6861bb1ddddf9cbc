/*
 * Keeps QC checks in one table in SQLite or PostgreSQL as a hash chain that can only grow. Add
 * opens the connection, makes the table and its triggers, takes the end of the chain in a
 * transaction, and fills in the check's sequence, previous hash, uuid and record hash before
 * inserting it. List reads the checks back in sequence order, and QcChainProblem runs the same
 * hash again to check the chain. Each register uses its own named connection, which the destructor
 * closes and removes.
 */
#include "results/qc_register.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// INSERT and SELECT share this column order, and List reads the values by index in it, so any
// change must keep all three matched.
const char* const Columns =
    "uuid, recorded_at, operator, host, program, sample_path, sample_sha256, acquired_at, real_s, "
    "centroid, centroid_u, fwhm, fwhm_u, rate, rate_u, sequence, previous_hash, record_hash";

// Seventeen significant digits print a double so it reads back as the same value, so the hash
// works out the same after a round trip through the register.
QString Number(double v) { return QString::number(v, 'g', 17); }

}  // namespace

// This is a SHA-256 over the previous hash, a newline, then every field. The time goes in as UTC
// ISO with milliseconds, so the local zone cannot change the hash. Sequence is included, so
// renumbering a check breaks its hash.
QString QcChainHash(const QString& previousHash, const QcCheck& c)
{
    const QStringList fields{c.Uuid, c.RecordedAt.toUTC().toString(Qt::ISODateWithMs), c.Operator, c.Host, c.Program,
                             c.SamplePath, c.SampleSha256, c.AcquiredAt, Number(c.RealSeconds), Number(c.Centroid),
                             Number(c.CentroidU), Number(c.Fwhm), Number(c.FwhmU), Number(c.Rate), Number(c.RateU),
                             QString::number(c.Sequence)};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(previousHash.toLatin1());
    h.addData(QByteArrayView("\n"));
    for (const QString& f : fields) {
        // Each field with its length, so that no two lists of fields give
        // the same text.
        const QByteArray bytes = f.toUtf8();
        // Example: "abc" goes in as "3:abc\n"; the length is a count of UTF-8 bytes.
        h.addData(QByteArray::number(bytes.size()) + ':' + bytes + '\n');
    }
    return QString::fromLatin1(h.result().toHex());
}

// The checks must come in sequence order. The chain starts from 64 zeros, as Add does for sequence
// 1. The first problem found is returned, and an empty string means the chain holds, also for no
// checks.
QString QcChainProblem(const std::vector<QcCheck>& checks)
{
    QString previous(64, QLatin1Char('0'));
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const QcCheck& c = checks[i];
        // Example: sequences 1, 2, 4 stop at the third entry with "check 3 is missing".
        if (c.Sequence != qint64(i) + 1)
            return QStringLiteral("check %1 is missing from the chain").arg(i + 1);
        if (c.PreviousHash != previous)
            return QStringLiteral("check %1 does not follow check %2 (a check removed or put in)").arg(c.Sequence).arg(c.Sequence - 1);
        // The hash is run again from the stored fields; any field changed after insertion gives a
        // different hash.
        if (QcChainHash(c.PreviousHash, c) != c.RecordHash)
            return QStringLiteral("check %1 CHANGED since it was recorded").arg(c.Sequence);
        previous = c.RecordHash;
    }
    return {};
}

// A fresh UUID in the connection name keeps each register's connection apart in Qt's list of named
// connections.
QcRegister::QcRegister(RegisterLocation location)
    : location_(std::move(location)), connection_(QStringLiteral("tolvane-qc-") + QUuid::createUuid().toString())
{
}

QcRegister::~QcRegister()
{
    // The database handle from `database(..., false)` is a temporary released at the end of its
    // statement, so no handle is held when the connection is removed.
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

// Keeps the message in error_ and returns false, so callers can write `return Fail(...)`.
bool QcRegister::Fail(const QString& what)
{
    error_ = what;
    return false;
}

// An open connection is reused. `readOnly` only refuses a missing SQLite file; the connection
// itself is not opened read-only.
bool QcRegister::Open(bool readOnly)
{
    if (QSqlDatabase::contains(connection_) && QSqlDatabase::database(connection_, false).isOpen())
        return true;
    const bool postgres = location_.Type == RegisterLocation::Kind::Postgres;
    if (location_.Type == RegisterLocation::Kind::None)
        return Fail(QStringLiteral("no register is in use"));
    QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), connection_);
    if (postgres) {
        location_.ApplyServerTo(db);
        table_ = QStringLiteral("tolvane.qc_checks");
    } else {
        const QFileInfo file(location_.SqlitePath);
        if (readOnly && !file.exists())
            return Fail(QStringLiteral("no register at %1").arg(location_.SqlitePath));
        // A missing folder is made only when MakeFolder is set.
        if (!file.absoluteDir().exists() && !(location_.MakeFolder && QDir().mkpath(file.absolutePath())))
            return Fail(QStringLiteral("%1: the folder is not there").arg(file.absolutePath()));
        db.setDatabaseName(location_.SqlitePath);
        // A locked SQLite file is waited for up to 5000 ms before a statement fails.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        table_ = QStringLiteral("qc_checks");
    }
    if (!db.open())
        return Fail(db.lastError().text());
    return true;
}

bool QcRegister::MakeTable()
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const bool postgres = location_.Type == RegisterLocation::Kind::Postgres;
    const QString real = postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    // Every statement can run again harmlessly. The UNIQUE uuid and sequence columns make the
    // database reject two checks taking the same place in the chain.
    QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (uuid TEXT NOT NULL UNIQUE, recorded_at TEXT NOT NULL, "
                       "operator TEXT, host TEXT, program TEXT, sample_path TEXT, sample_sha256 TEXT, acquired_at TEXT, "
                       "real_s %2, centroid %2, centroid_u %2, fwhm %2, fwhm_u %2, rate %2, rate_u %2, "
                       "sequence BIGINT NOT NULL UNIQUE, previous_hash TEXT NOT NULL, record_hash TEXT NOT NULL)")
            .arg(table_, real)};
    // On PostgreSQL the DO block looks in pg_trigger first, so an existing trigger is not made
    // twice; in SQLite both triggers abort any UPDATE or DELETE.
    if (postgres)
        statements << QStringLiteral(
            "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'qc_checks_append_only') THEN "
            "CREATE TRIGGER qc_checks_append_only BEFORE UPDATE OR DELETE ON tolvane.qc_checks "
            "FOR EACH ROW EXECUTE FUNCTION tolvane.refuse_change(); END IF; END $$");
    else
        statements << QStringLiteral("CREATE TRIGGER IF NOT EXISTS qc_checks_no_update BEFORE UPDATE ON qc_checks "
                                     "BEGIN SELECT RAISE(ABORT, 'the register keeps its checks as recorded'); END")
                   << QStringLiteral("CREATE TRIGGER IF NOT EXISTS qc_checks_no_delete BEFORE DELETE ON qc_checks "
                                     "BEGIN SELECT RAISE(ABORT, 'the register keeps its checks as recorded'); END");
    QSqlQuery q(db);
    for (const QString& s : statements)
        if (!q.exec(s))
            return Fail(q.lastError().text());
    return true;
}

// `check` is filled in as well: its Sequence, PreviousHash, RecordHash, and Uuid when it was
// empty.
bool QcRegister::Add(QcCheck& check)
{
    if (!Open(false) || !MakeTable())
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const bool postgres = location_.Type == RegisterLocation::Kind::Postgres;
    QSqlQuery q(db);
    // One writer at a time takes the end of the chain.
    if (!q.exec(postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        return Fail(q.lastError().text());
    if (postgres && !q.exec(QStringLiteral("LOCK TABLE tolvane.qc_checks IN EXCLUSIVE MODE")))
        return Fail(q.lastError().text());
    if (!q.exec(QStringLiteral("SELECT sequence, record_hash FROM %1 ORDER BY sequence DESC LIMIT 1").arg(table_))) {
        const QString why = q.lastError().text();
        q.exec(QStringLiteral("ROLLBACK"));
        return Fail(why);
    }
    // Example: a last row with sequence 7 gives 8, chained to row 7's hash; an empty table gives 1
    // and 64 zeros.
    check.Sequence = q.next() ? q.value(0).toLongLong() + 1 : 1;
    check.PreviousHash = check.Sequence > 1 ? q.value(1).toString() : QString(64, QLatin1Char('0'));
    if (check.Uuid.isEmpty())
        check.Uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The hash is taken only once Uuid and Sequence are set, since both go into it.
    check.RecordHash = QcChainHash(check.PreviousHash, check);
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                  .arg(table_, QLatin1String(Columns)));
    // Values are bound in the order of Columns.
    for (const QVariant& v :
         {QVariant(check.Uuid), QVariant(check.RecordedAt.toUTC().toString(Qt::ISODateWithMs)), QVariant(check.Operator),
          QVariant(check.Host), QVariant(check.Program), QVariant(check.SamplePath), QVariant(check.SampleSha256),
          QVariant(check.AcquiredAt), QVariant(check.RealSeconds), QVariant(check.Centroid), QVariant(check.CentroidU),
          QVariant(check.Fwhm), QVariant(check.FwhmU), QVariant(check.Rate), QVariant(check.RateU),
          QVariant(check.Sequence), QVariant(check.PreviousHash), QVariant(check.RecordHash)})
        q.addBindValue(v);
    if (!q.exec()) {
        const QString why = q.lastError().text();
        // The rollback uses a new query, since q holds the failed insert.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return Fail(why);
    }
    if (!QSqlQuery(db).exec(QStringLiteral("COMMIT")))
        return Fail(db.lastError().text());
    return true;
}

// Returns nullopt on failure with error_ set; an empty list when there is no SQLite file or no
// table yet.
std::optional<std::vector<QcCheck>> QcRegister::List()
{
    // No register yet holds no checks (and is not made by looking).
    if (location_.Type == RegisterLocation::Kind::Sqlite && !QFileInfo::exists(location_.SqlitePath))
        return std::vector<QcCheck>{};
    if (!Open(true))
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const QStringList tables = db.tables();
    // Either form of the table name is accepted, with or without the schema.
    if (!tables.contains(QStringLiteral("qc_checks")) && !tables.contains(QStringLiteral("tolvane.qc_checks")))
        return std::vector<QcCheck>{};
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY sequence").arg(QLatin1String(Columns), table_))) {
        Fail(q.lastError().text());
        return std::nullopt;
    }
    std::vector<QcCheck> checks;
    while (q.next()) {
        QcCheck c;
        c.Uuid = q.value(0).toString();
        c.RecordedAt = QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs);
        c.Operator = q.value(2).toString();
        c.Host = q.value(3).toString();
        c.Program = q.value(4).toString();
        c.SamplePath = q.value(5).toString();
        c.SampleSha256 = q.value(6).toString();
        c.AcquiredAt = q.value(7).toString();
        // Columns 8 to 14, in the order of Columns, are the seven numbers.
        double* numbers[] = {&c.RealSeconds, &c.Centroid, &c.CentroidU, &c.Fwhm, &c.FwhmU, &c.Rate, &c.RateU};
        for (int i = 0; i < 7; ++i)
            *numbers[i] = q.value(8 + i).toDouble();
        c.Sequence = q.value(15).toLongLong();
        c.PreviousHash = q.value(16).toString();
        c.RecordHash = q.value(17).toString();
        checks.push_back(std::move(c));
    }
    return checks;
}

#include "results/results_register.h"

#include "results/result_fields.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>

namespace {

bool IsPostgres(const RegisterLocation& l) { return l.Type == RegisterLocation::Kind::Postgres; }

QString ColumnType(FieldType type, bool postgres)
{
    switch (type) {
    case FieldType::Text: return QStringLiteral("TEXT");
    case FieldType::Integer: return QStringLiteral("BIGINT");
    case FieldType::Real: return postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    case FieldType::Boolean: return QStringLiteral("BOOLEAN");
    }
    return {};
}

// A column as the layout that brought it declares it.
QString ColumnDefinition(const ResultField& f, bool postgres)
{
    QString column = f.Name + QLatin1Char(' ') + ColumnType(f.Type, postgres);
    if (!f.Nullable) {
        column += QStringLiteral(" NOT NULL");
        // Records made before the column came stand for what they were.
        if (f.Since > 1 && f.Type == FieldType::Boolean)
            column += QStringLiteral(" DEFAULT FALSE");
    }
    if (f.Name == QLatin1String("uuid"))
        column += QStringLiteral(" UNIQUE");
    return column;
}

// The layouts in order; each step brings a register from the version
// before it to its own. Version 1 is the field table as it was when the
// register was made; a later field comes with the step of its version.
QStringList MigrationTo(int version, bool postgres)
{
    if (version == 1) {
        QString columns = postgres ? QStringLiteral("id BIGSERIAL PRIMARY KEY")
                                   : QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT");
        for (const ResultField& f : ResultFields())
            if (f.Since == 1)
                columns += QStringLiteral(",\n  ") + ColumnDefinition(f, postgres);
        return {QStringLiteral("CREATE TABLE results (\n  %1\n)").arg(columns),
                QStringLiteral("CREATE INDEX results_sample_id ON results (sample_id)"),
                QStringLiteral("CREATE INDEX results_recorded_at ON results (recorded_at)")};
    }
    QStringList statements;
    for (const ResultField& f : ResultFields())
        if (f.Since == version)
            statements << QStringLiteral("ALTER TABLE results ADD COLUMN ") + ColumnDefinition(f, postgres);
    return statements;
}

QString SelectColumns()
{
    QStringList names{QStringLiteral("id")};
    for (const ResultField& f : ResultFields())
        names << f.Name;
    return names.join(QStringLiteral(", "));
}

ResultRecord RecordOf(const QSqlQuery& q)
{
    ResultRecord r;
    r.Number = q.value(0).toLongLong();
    const auto& fields = ResultFields();
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i].Set(r, q.value(int(i) + 1));
    return r;
}

}  // namespace

ResultsRegister::ResultsRegister(RegisterLocation location, RegisterOptions options)
    : location_(std::move(location)), options_(options)
{
    static std::atomic<int> next{0};
    connection_ = QStringLiteral("tolvane-results-%1").arg(next++);
}

ResultsRegister::~ResultsRegister()
{
    Close();
}

bool ResultsRegister::Fail(const QString& what)
{
    error_ = what;
    return false;
}

void ResultsRegister::Close()
{
    if (QSqlDatabase::contains(connection_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
    open_ = false;
}

bool ResultsRegister::OpenConnection()
{
    Close();
    const bool postgres = IsPostgres(location_);
    const QString driver = postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (location_.Type == RegisterLocation::Kind::None)
        return Fail(QStringLiteral("no register is in use"));
    if (!QSqlDatabase::isDriverAvailable(driver))
        return Fail(QStringLiteral("the %1 driver of Qt SQL is not installed (Debian: %2)")
                        .arg(postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"),
                             postgres ? QStringLiteral("libqt6sql6-psql") : QStringLiteral("libqt6sql6-sqlite")));
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection_);
    if (postgres) {
        db.setHostName(location_.Host);
        db.setPort(location_.Port);
        db.setDatabaseName(location_.Database);
        db.setUserName(location_.User);
        db.setConnectOptions(location_.ConnectOptions.join(QLatin1Char(';')));
    } else {
        // The data folder is made on first use.
        const QFileInfo file(location_.SqlitePath);
        if (!QDir().mkpath(file.absolutePath()))
            return Fail(QStringLiteral("%1: the folder cannot be made").arg(file.absolutePath()));
        db.setDatabaseName(location_.SqlitePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(options_.BusyTimeoutMs));
    }
    if (!db.open())
        return Fail(db.lastError().text());
    return true;
}

std::optional<int> ResultsRegister::StoredSchemaVersion()
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    const QString exists = IsPostgres(location_)
                               ? QStringLiteral("SELECT to_regclass('schema_version') IS NOT NULL")
                               : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = "
                                                "'schema_version'");
    if (!q.exec(exists) || !q.next()) {
        Fail(q.lastError().text());
        return std::nullopt;
    }
    if (!q.value(0).toBool())
        return 0;
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !q.next()) {
        Fail(q.lastError().text());
        return std::nullopt;
    }
    return q.value(0).toInt();
}

bool ResultsRegister::Migrate()
{
    const bool postgres = IsPostgres(location_);
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    auto refuseNewer = [this](int stored) {
        return Fail(QStringLiteral("%1 was written by a later version of Tolvane (register layout %2; this program "
                                   "knows up to %3); it is left as it is")
                        .arg(location_.Describe())
                        .arg(stored)
                        .arg(RegisterSchemaVersion));
    };
    // A later layout is seen before anything is written, not even the
    // journal mode.
    std::optional<int> stored = StoredSchemaVersion();
    if (!stored)
        return false;
    if (*stored > RegisterSchemaVersion)
        return refuseNewer(*stored);
    if (!postgres) {
        // Readers never wait for the writer, and a writer only for another.
        if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")))
            return Fail(q.lastError().text());
        if (*stored == RegisterSchemaVersion)
            return true;
    }

    // The version is read again inside the transaction: another program
    // may have made or brought up the register meanwhile.
    const bool begun = postgres ? db.transaction() : q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!begun)
        return Fail(postgres ? db.lastError().text() : q.lastError().text());
    auto rollback = [&](const QString& why) {
        if (postgres)
            db.rollback();
        else
            q.exec(QStringLiteral("ROLLBACK"));
        return Fail(why);
    };
    // One program at a time brings a server's register up.
    if (postgres && !q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7354010)")))
        return rollback(q.lastError().text());
    stored = StoredSchemaVersion();
    if (!stored)
        return rollback(error_);
    if (*stored > RegisterSchemaVersion) {
        refuseNewer(*stored);
        return rollback(error_);
    }
    if (*stored == 0 && !q.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")))
        return rollback(q.lastError().text());
    for (int v = *stored + 1; v <= RegisterSchemaVersion; ++v) {
        for (const QString& statement : MigrationTo(v, postgres))
            if (!q.exec(statement))
                return rollback(q.lastError().text());
        q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
        q.addBindValue(v);
        if (!q.exec())
            return rollback(q.lastError().text());
    }
    const bool committed = postgres ? db.commit() : q.exec(QStringLiteral("COMMIT"));
    if (!committed)
        return rollback(postgres ? db.lastError().text() : q.lastError().text());
    return true;
}

bool ResultsRegister::Open()
{
    if (open_)
        return true;
    if (!OpenConnection() || !Migrate()) {
        const QString why = error_;
        Close();
        error_ = why;
        return false;
    }
    open_ = true;
    error_.clear();
    return true;
}

bool ResultsRegister::AddOnce(std::span<ResultRecord> records)
{
    if (!Open())
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QStringList names, marks;
    for (const ResultField& f : ResultFields()) {
        names << f.Name;
        marks << QStringLiteral("?");
    }
    if (!db.transaction())
        return Fail(db.lastError().text());
    {
        QSqlQuery insert(db), number(db);
        bool ok = insert.prepare(QStringLiteral("INSERT INTO results (%1) VALUES (%2) ON CONFLICT (uuid) DO NOTHING")
                                     .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))) &&
                  number.prepare(QStringLiteral("SELECT id FROM results WHERE uuid = ?"));
        for (size_t i = 0; ok && i < records.size(); ++i) {
            for (const ResultField& f : ResultFields())
                insert.addBindValue(f.Get(records[i]));
            number.addBindValue(records[i].Uuid);
            ok = insert.exec() && number.exec() && number.next();
            if (ok)
                records[i].Number = number.value(0).toLongLong();
            number.finish();
        }
        if (!ok) {
            const QString why = insert.lastError().isValid() ? insert.lastError().text() : number.lastError().text();
            insert.finish();
            db.rollback();
            return Fail(why);
        }
    }
    if (!db.commit()) {
        const QString why = db.lastError().text();
        db.rollback();
        return Fail(why);
    }
    return true;
}

bool ResultsRegister::Add(ResultRecord& record)
{
    return AddAll(std::span<ResultRecord>(&record, 1));
}

bool ResultsRegister::AddAll(std::span<ResultRecord> records)
{
    const bool wasOpen = open_;
    if (AddOnce(records))
        return true;
    if (!wasOpen)
        return false;
    // The connection may have gone with a server that has since come back.
    Close();
    return AddOnce(records);
}

std::optional<std::vector<ResultRecord>> ResultsRegister::List(const ResultFilter& filter)
{
    if (!Open())
        return std::nullopt;
    QString sql = QStringLiteral("SELECT %1 FROM results WHERE 1 = 1").arg(SelectColumns());
    QVariantList values;
    if (!filter.SampleId.isEmpty()) {
        sql += QStringLiteral(" AND sample_id = ?");
        values << filter.SampleId;
    }
    if (filter.Since.isValid()) {
        sql += QStringLiteral(" AND recorded_at >= ?");
        values << RecordTimeText(filter.Since);
    }
    if (filter.Until.isValid()) {
        sql += QStringLiteral(" AND recorded_at < ?");
        values << RecordTimeText(filter.Until);
    }
    if (filter.AboveRow && *filter.AboveRow >= 0 && *filter.AboveRow < int(ResultNuclides.size())) {
        // The column comes from the program's own list, never from the text typed.
        static const std::array<const char*, 4> columns{"cs_all_activity", "cs134_activity", "cs137_activity",
                                                        "k40_activity"};
        sql += QStringLiteral(" AND %1 > ?").arg(QLatin1String(columns[size_t(*filter.AboveRow)]));
        values << filter.AboveActivity;
    }
    sql += QStringLiteral(" ORDER BY recorded_at DESC, id DESC");
    if (filter.Limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        values << filter.Limit;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        Fail(q.lastError().text());
        return std::nullopt;
    }
    std::vector<ResultRecord> records;
    while (q.next())
        records.push_back(RecordOf(q));
    return records;
}

std::optional<ResultRecord> ResultsRegister::Find(const QString& numberOrUuid)
{
    error_.clear();
    if (!Open())
        return std::nullopt;
    bool number = false;
    const qint64 n = numberOrUuid.toLongLong(&number);
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT %1 FROM results WHERE %2 = ?")
                  .arg(SelectColumns(), number ? QStringLiteral("id") : QStringLiteral("uuid")));
    if (number)
        q.addBindValue(n);
    else
        q.addBindValue(numberOrUuid.toLower());
    if (!q.exec()) {
        Fail(q.lastError().text());
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return RecordOf(q);
}

#include "results/results_register.h"

#include "results/result_chain.h"
#include "results/result_fields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <cstdio>

namespace {

bool IsPostgres(const RegisterLocation& l) { return l.Type == RegisterLocation::Kind::Postgres; }

// Every change to the chain and every migration on a server takes this
// lock, so one program at a time appends or brings the register up.
constexpr qint64 RegisterLockKey = 7354010;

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

// The columns the register gives a record, apart from its fields.
const QStringList& LinkColumns()
{
    static const QStringList columns{QStringLiteral("sequence"), QStringLiteral("inserted_at"),
                                     QStringLiteral("layout"), QStringLiteral("previous_hash"),
                                     QStringLiteral("record_hash")};
    return columns;
}

// The layouts in order; each step brings a register from the version
// before it to its own. Version 1 is the field table as it was when the
// register was made; a later field comes with the step of its version.
// Layout 3 chains the records: older records are chained by the step's
// caller, in the order of their numbers.
QStringList MigrationTo(int version, bool postgres)
{
    QStringList statements;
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
    if (version == 3) {
        statements << QStringLiteral("ALTER TABLE results ADD COLUMN sequence BIGINT")
                   << QStringLiteral("ALTER TABLE results ADD COLUMN inserted_at TEXT")
                   << QStringLiteral("ALTER TABLE results ADD COLUMN layout INTEGER")
                   << QStringLiteral("ALTER TABLE results ADD COLUMN previous_hash TEXT")
                   << QStringLiteral("ALTER TABLE results ADD COLUMN record_hash TEXT")
                   << QStringLiteral("CREATE UNIQUE INDEX results_sequence ON results (sequence)")
                   << QStringLiteral("ALTER TABLE schema_version ADD COLUMN writers_from INTEGER");
    }
    for (const ResultField& f : ResultFields())
        if (f.Since == version)
            statements << QStringLiteral("ALTER TABLE results ADD COLUMN ") + ColumnDefinition(f, postgres);
    return statements;
}

// Records are added, never changed: the register refuses an UPDATE, a
// DELETE and (on PostgreSQL) a TRUNCATE of its records. Made after the
// older records were chained, which needs UPDATE once.
QStringList AppendOnly(bool postgres)
{
    if (!postgres)
        return {QStringLiteral("CREATE TRIGGER results_no_update BEFORE UPDATE ON results "
                               "BEGIN SELECT RAISE(ABORT, 'results are added, never changed'); END"),
                QStringLiteral("CREATE TRIGGER results_no_delete BEFORE DELETE ON results "
                               "BEGIN SELECT RAISE(ABORT, 'results are added, never removed'); END")};
    return {QStringLiteral("CREATE FUNCTION tolvane.refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                           "BEGIN\n"
                           "  RAISE EXCEPTION 'results are added, never changed or removed (% refused)', TG_OP\n"
                           "    USING ERRCODE = 'insufficient_privilege';\n"
                           "END\n$$"),
            QStringLiteral("CREATE TRIGGER results_append_only BEFORE UPDATE OR DELETE ON tolvane.results "
                           "FOR EACH ROW EXECUTE FUNCTION tolvane.refuse_change()"),
            QStringLiteral("CREATE TRIGGER results_no_truncate BEFORE TRUNCATE ON tolvane.results "
                           "FOR EACH STATEMENT EXECUTE FUNCTION tolvane.refuse_change()")};
}

// Reads a record by column name, so a register of an older layout (fewer
// columns) or of a later additive one (more) reads as well.
class RecordReader {
public:
    explicit RecordReader(const QSqlRecord& columns)
    {
        id_ = columns.indexOf(QStringLiteral("id"));
        for (const ResultField& f : ResultFields())
            fields_.push_back(columns.indexOf(f.Name));
        for (const QString& name : LinkColumns())
            link_.push_back(columns.indexOf(name));
    }
    ResultRecord Read(const QSqlQuery& q) const
    {
        ResultRecord r;
        r.Number = q.value(id_).toLongLong();
        const auto& fields = ResultFields();
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields_[i] >= 0)
                fields[i].Set(r, q.value(fields_[i]));
        auto value = [&](int column) { return link_[size_t(column)] >= 0 ? q.value(link_[size_t(column)]) : QVariant(); };
        r.Link.Sequence = value(0).toLongLong();
        if (!value(1).isNull())
            r.Link.InsertedAt = RecordTimeFromText(value(1).toString());
        r.Link.Layout = value(2).toInt();
        r.Link.PreviousHash = value(3).toString();
        r.Link.RecordHash = value(4).toString();
        return r;
    }

private:
    int id_ = 0;
    std::vector<int> fields_, link_;
};

// A refusal for what the record holds (SQLSTATE class 22, data, or 23, a
// constraint; SQLite's constraint, mismatch and too-big codes), as
// against a register that could not be reached or was busy.
bool IsRefusal(const QSqlError& e, bool postgres)
{
    const QString code = e.nativeErrorCode();
    if (postgres)
        return code.startsWith(QLatin1String("22")) || code.startsWith(QLatin1String("23"));
    bool ok = false;
    const int primary = code.toInt(&ok) & 0xff;
    return ok && (primary == 19 || primary == 20 || primary == 18);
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

bool ResultsRegister::Fail(const QString& what, RegisterFailure failure)
{
    error_ = what;
    failure_ = failure;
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
    open_ = Mode::Closed;
}

bool ResultsRegister::OpenConnection(bool readOnly)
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
        location_.ApplyServerTo(db);
    } else {
        const QFileInfo file(location_.SqlitePath);
        QStringList options{QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(options_.BusyTimeoutMs)};
        if (readOnly) {
            // SQLite would make an empty file where none is.
            if (!file.exists())
                return Fail(QStringLiteral("no register at %1").arg(location_.SqlitePath));
            options << QStringLiteral("QSQLITE_OPEN_READONLY");
        } else if (!file.absoluteDir().exists()) {
            // Only the data folder of the default register is made; a folder
            // named on the command line that is not there is a typo.
            if (!location_.MakeFolder)
                return Fail(QStringLiteral("%1: the folder is not there").arg(file.absolutePath()));
            if (!QDir().mkpath(file.absolutePath()))
                return Fail(QStringLiteral("%1: the folder cannot be made").arg(file.absolutePath()));
        }
        db.setDatabaseName(location_.SqlitePath);
        db.setConnectOptions(options.join(QLatin1Char(';')));
    }
    if (!db.open())
        return Fail(db.lastError().text());
    QSqlQuery q(db);
    if (readOnly && !q.exec(postgres ? QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")
                                     : QStringLiteral("PRAGMA query_only = ON")))
        return Fail(q.lastError().text());
    return !postgres || FindSchema();
}

// PostgreSQL: the register's tables are in the schema `tolvane`, or, for a
// register of an older program, still in `public`.
bool ResultsRegister::FindSchema()
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("SELECT to_regclass('tolvane.schema_version') IS NOT NULL, "
                               "to_regclass('public.results') IS NOT NULL")) ||
        !q.next())
        return Fail(q.lastError().text());
    inPublic_ = !q.value(0).toBool() && q.value(1).toBool();
    const QString path = inPublic_ ? QStringLiteral("public") : QStringLiteral("tolvane");
    if (!q.exec(QStringLiteral("SET search_path = %1").arg(path)))
        return Fail(q.lastError().text());
    return true;
}

QString ResultsRegister::LaterLayout(const Layout& stored) const
{
    return QStringLiteral("%1 was written by a later version of Tolvane (register layout %2; this program knows up "
                          "to %3, and only programs of layout %4 or later may use it); it is left as it is")
        .arg(location_.Describe())
        .arg(stored.Version)
        .arg(RegisterSchemaVersion)
        .arg(stored.WritersFrom);
}

std::optional<ResultsRegister::Layout> ResultsRegister::StoredLayout()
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
        return Layout{};
    if (!q.exec(QStringLiteral("SELECT * FROM schema_version"))) {
        Fail(q.lastError().text());
        return std::nullopt;
    }
    const int writers = q.record().indexOf(QStringLiteral("writers_from"));
    Layout l;
    while (q.next()) {
        const int v = q.value(0).toInt();
        if (v >= l.Version) {
            l.Version = v;
            l.WritersFrom = writers >= 0 && !q.value(writers).isNull() ? q.value(writers).toInt() : v;
        }
    }
    return l;
}

std::optional<int> ResultsRegister::StoredSchemaVersion()
{
    if (location_.Type == RegisterLocation::Kind::Sqlite && !QFileInfo::exists(location_.SqlitePath))
        return 0;
    const bool wasOpen = IsOpen();
    if (!wasOpen && !OpenConnection(true))
        return std::nullopt;
    const std::optional<Layout> l = StoredLayout();
    if (!wasOpen)
        Close();
    return l ? std::optional<int>(l->Version) : std::nullopt;
}

// Fills the chain columns of records made before the register was chained,
// in the order of their numbers; part of the step to layout 3.
bool ResultsRegister::ChainOlderRecords()
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery read(db), write(db);
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("SELECT * FROM results ORDER BY id")))
        return Fail(read.lastError().text());
    std::vector<ResultRecord> older;
    const RecordReader reader(read.record());
    while (read.next())
        older.push_back(reader.Read(read));
    read.finish();
    if (!write.prepare(QStringLiteral("UPDATE results SET sequence = ?, layout = ?, previous_hash = ?, "
                                      "record_hash = ? WHERE id = ?")))
        return Fail(write.lastError().text());
    QString previous = ChainStart();
    qint64 sequence = 0;
    for (ResultRecord& r : older) {
        // What the program that wrote them knew: layout 2 had every field
        // before the chain.
        r.Link = {++sequence, {}, 2, previous, {}};
        r.Link.RecordHash = ChainHash(previous, r);
        for (const QVariant& v : {QVariant(sequence), QVariant(2), QVariant(previous), QVariant(r.Link.RecordHash),
                                  QVariant(r.Number)})
            write.addBindValue(v);
        if (!write.exec())
            return Fail(write.lastError().text());
        previous = r.Link.RecordHash;
    }
    return true;
}

// Brings the register up to this program's layout, or makes it. `owner`:
// explicitly asked to (Upgrade); a recorder brings up only an SQLite file.
bool ResultsRegister::Migrate(bool owner)
{
    const bool postgres = IsPostgres(location_);
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    auto refuseNewer = [this](const Layout& stored) { return Fail(LaterLayout(stored)); };
    // A later layout is seen before anything is written, not even the
    // journal mode.
    std::optional<Layout> stored = StoredLayout();
    if (!stored)
        return false;
    if (stored->Version > RegisterSchemaVersion && stored->WritersFrom > RegisterSchemaVersion)
        return refuseNewer(*stored);
    if (!postgres && !q.exec(QStringLiteral("PRAGMA journal_mode = WAL")))
        // Readers never wait for the writer, and a writer only for another.
        return Fail(q.lastError().text());
    if (stored->Version >= RegisterSchemaVersion && !inPublic_)
        return true;
    if (postgres && !owner) {
        if (stored->Version == 0)
            return Fail(QStringLiteral("no register at %1: its owner makes it with \"tolvane-cli results upgrade "
                                       "--results %1\"")
                            .arg(location_.Describe()));
        return Fail(QStringLiteral("%1 holds register layout %2, older than this program's %3: its owner brings it "
                                   "up with \"tolvane-cli results upgrade --results %1\"")
                        .arg(location_.Describe())
                        .arg(stored->Version)
                        .arg(RegisterSchemaVersion));
    }

    // The layout is read again inside the transaction: another program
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
    if (postgres && !q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(RegisterLockKey)))
        return rollback(q.lastError().text());
    if (postgres && (!FindSchema() || (inPublic_ && !q.exec(QStringLiteral("SET search_path = public")))))
        return rollback(error_);
    stored = StoredLayout();
    if (!stored)
        return rollback(error_);
    if (stored->Version > RegisterSchemaVersion) {
        refuseNewer(*stored);
        return rollback(error_);
    }
    if (postgres) {
        // The register's own schema, away from other applications of a
        // shared database. An older register moves there whole.
        QStringList move{QStringLiteral("CREATE SCHEMA IF NOT EXISTS tolvane")};
        if (inPublic_)
            move << QStringLiteral("ALTER TABLE public.results SET SCHEMA tolvane")
                 << QStringLiteral("ALTER TABLE public.schema_version SET SCHEMA tolvane")
                 // Older programs look in `public`: this tells them the
                 // register is of a later layout, so they keep their results
                 // in their spool instead of making a new register there.
                 << QStringLiteral("CREATE TABLE public.schema_version (version INTEGER NOT NULL)")
                 << QStringLiteral("INSERT INTO public.schema_version (version) VALUES (%1)")
                        .arg(RegisterSchemaVersion);
        move << QStringLiteral("SET LOCAL search_path = tolvane");
        for (const QString& statement : move)
            if (!q.exec(statement))
                return rollback(q.lastError().text());
    }
    if (stored->Version == 0 && !q.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")))
        return rollback(q.lastError().text());
    for (int v = stored->Version + 1; v <= RegisterSchemaVersion; ++v) {
        for (const QString& statement : MigrationTo(v, postgres))
            if (!q.exec(statement))
                return rollback(q.lastError().text());
        if (v == 3) {
            if (!ChainOlderRecords())
                return rollback(error_);
            for (const QString& statement : AppendOnly(postgres))
                if (!q.exec(statement))
                    return rollback(q.lastError().text());
        }
        q.prepare(v >= 3 ? QStringLiteral("INSERT INTO schema_version (version, writers_from) VALUES (?, ?)")
                         : QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
        q.addBindValue(v);
        if (v >= 3)
            q.addBindValue(RegisterWritersFrom);
        if (!q.exec())
            return rollback(q.lastError().text());
    }
    const bool committed = postgres ? db.commit() : q.exec(QStringLiteral("COMMIT"));
    if (!committed)
        return rollback(postgres ? db.lastError().text() : q.lastError().text());
    inPublic_ = false;
    if (postgres && !q.exec(QStringLiteral("SET search_path = tolvane")))
        return Fail(q.lastError().text());
    return true;
}

bool ResultsRegister::OpenAs(Mode mode)
{
    if (open_ == mode || (mode == Mode::Look && open_ == Mode::Record))
        return true;
    failure_ = RegisterFailure::None;
    bool ok = OpenConnection(mode == Mode::Look);
    if (ok && mode == Mode::Look) {
        const std::optional<Layout> stored = StoredLayout();
        ok = stored.has_value();
        if (ok && stored->Version == 0)
            ok = Fail(QStringLiteral("no register at %1").arg(location_.Describe()));
        // A later layout that changed more than it added is not read as
        // this program's either.
        if (ok && stored->Version > RegisterSchemaVersion && stored->WritersFrom > RegisterSchemaVersion)
            ok = Fail(LaterLayout(*stored));
        chained_ = ok && stored->Version >= 3;
    } else if (ok) {
        ok = Migrate(false);
        chained_ = ok;
    }
    if (!ok) {
        const QString why = error_;
        const RegisterFailure failure = failure_;
        Close();
        Fail(why, failure);
        return false;
    }
    open_ = mode;
    error_.clear();
    return true;
}

bool ResultsRegister::Open() { return OpenAs(Mode::Record); }

bool ResultsRegister::OpenToLook() { return OpenAs(Mode::Look); }

bool ResultsRegister::Upgrade()
{
    failure_ = RegisterFailure::None;
    bool ok = OpenConnection(false) && Migrate(true);
    const QString why = error_;
    Close();
    if (!ok)
        return Fail(why);
    error_.clear();
    return true;
}

bool ResultsRegister::AddOnce(std::span<ResultRecord> records)
{
    if (!Open())
        return false;
    const bool postgres = IsPostgres(location_);
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QStringList names, marks;
    for (const ResultField& f : ResultFields()) {
        names << f.Name;
        marks << QStringLiteral("?");
    }
    for (const QString& name : LinkColumns()) {
        names << name;
        marks << QStringLiteral("?");
    }
    QSqlQuery control(db);
    // SQLite: the write lock from the start, so the end of the chain read
    // below is still the end when the record is added.
    if (!(postgres ? db.transaction() : control.exec(QStringLiteral("BEGIN IMMEDIATE"))))
        return Fail(postgres ? db.lastError().text() : control.lastError().text());
    auto rollback = [&](const QSqlError& e) {
        if (postgres)
            db.rollback();
        else
            control.exec(QStringLiteral("ROLLBACK"));
        return Fail(e.text(), IsRefusal(e, postgres) ? RegisterFailure::Refused : RegisterFailure::Unreachable);
    };
    QSqlQuery insert(db), number(db), tail(db);
    if ((postgres && !control.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(RegisterLockKey))))
        return rollback(control.lastError());
    // A program that stays open for weeks still meets a later layout that
    // it may not write to as soon as one is made.
    if (const std::optional<Layout> stored = StoredLayout();
        !stored || (stored->Version > RegisterSchemaVersion && stored->WritersFrom > RegisterSchemaVersion)) {
        const QString why = stored ? LaterLayout(*stored) : error_;
        if (postgres)
            db.rollback();
        else
            control.exec(QStringLiteral("ROLLBACK"));
        Close();
        return Fail(why);
    }
    // The register's own clock on a server; the time of the transaction.
    QDateTime now = QDateTime::currentDateTimeUtc();
    if (postgres) {
        if (!control.exec(QStringLiteral("SELECT to_char(now() AT TIME ZONE 'UTC', "
                                         "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')")) ||
            !control.next())
            return rollback(control.lastError());
        now = RecordTimeFromText(control.value(0).toString());
    }
    if (!tail.exec(QStringLiteral("SELECT sequence, record_hash FROM results WHERE sequence IS NOT NULL "
                                  "ORDER BY sequence DESC LIMIT 1")))
        return rollback(tail.lastError());
    qint64 sequence = 0;
    QString previous = ChainStart();
    if (tail.next()) {
        sequence = tail.value(0).toLongLong();
        previous = tail.value(1).toString();
    }
    tail.finish();
    if (!insert.prepare(QStringLiteral("INSERT INTO results (%1) VALUES (%2)")
                            .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))) ||
        !number.prepare(QStringLiteral("SELECT id, sequence, inserted_at, layout, previous_hash, record_hash "
                                       "FROM results WHERE uuid = ?")))
        return rollback(insert.lastError().isValid() ? insert.lastError() : number.lastError());
    std::vector<std::pair<qint64, RegisterLink>> given;
    for (ResultRecord& r : records) {
        // A record already there (delivered before, its spool file not yet
        // removed) keeps its number and its place.
        number.addBindValue(r.Uuid);
        if (!number.exec())
            return rollback(number.lastError());
        if (number.next()) {
            RegisterLink link{number.value(1).toLongLong(), {}, number.value(3).toInt(), number.value(4).toString(),
                              number.value(5).toString()};
            if (!number.value(2).isNull())
                link.InsertedAt = RecordTimeFromText(number.value(2).toString());
            given.push_back({number.value(0).toLongLong(), link});
            number.finish();
            continue;
        }
        number.finish();
        ResultRecord chained = r;
        chained.Link = {++sequence, now, RegisterSchemaVersion, previous, {}};
        chained.Link.RecordHash = ChainHash(previous, chained);
        for (const ResultField& f : ResultFields())
            insert.addBindValue(f.Get(chained));
        for (const QVariant& v : {QVariant(chained.Link.Sequence), QVariant(RecordTimeText(now)),
                                  QVariant(chained.Link.Layout), QVariant(previous), QVariant(chained.Link.RecordHash)})
            insert.addBindValue(v);
        if (!insert.exec())
            return rollback(insert.lastError());
        insert.finish();
        number.addBindValue(r.Uuid);
        if (!number.exec() || !number.next())
            return rollback(number.lastError());
        given.push_back({number.value(0).toLongLong(), chained.Link});
        number.finish();
        previous = chained.Link.RecordHash;
    }
    const bool committed = postgres ? db.commit() : control.exec(QStringLiteral("COMMIT"));
    if (!committed) {
        const QSqlError e = postgres ? db.lastError() : control.lastError();
        return rollback(e);
    }
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].Number = given[i].first;
        records[i].Link = given[i].second;
    }
    return true;
}

bool ResultsRegister::Add(ResultRecord& record)
{
    return AddAll(std::span<ResultRecord>(&record, 1));
}

bool ResultsRegister::AddAll(std::span<ResultRecord> records)
{
    const bool wasOpen = open_ == Mode::Record;
    if (AddOnce(records))
        return true;
    if (!wasOpen || failure_ == RegisterFailure::Refused)
        return false;
    // The connection may have gone with a server that has since come back.
    Close();
    return AddOnce(records);
}

bool ResultsRegister::Select(const QString& where, const QVariantList& values, const QString& tail,
                             const std::function<void(const ResultRecord&)>& take)
{
    if (!OpenToLook())
        return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT * FROM results WHERE %1 %2").arg(where, tail)))
        return Fail(q.lastError().text());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return Fail(q.lastError().text());
    const RecordReader reader(q.record());
    while (q.next())
        take(reader.Read(q));
    if (q.lastError().isValid())
        return Fail(q.lastError().text());
    return true;
}

bool ResultsRegister::Each(const ResultFilter& filter, const std::function<void(const ResultRecord&)>& take)
{
    QString where = QStringLiteral("1 = 1");
    QVariantList values;
    if (!filter.SampleId.isEmpty()) {
        where += QStringLiteral(" AND sample_id = ?");
        values << filter.SampleId;
    }
    // The time the register took a record (on a server its own clock, so a
    // station's clock set back does not move its records out of the
    // window); records from before the register kept it, their own time.
    if ((filter.Since.isValid() || filter.Until.isValid()) && !OpenToLook())
        return false;
    const QString taken = chained_ ? QStringLiteral("COALESCE(inserted_at, recorded_at)") : QStringLiteral("recorded_at");
    if (filter.Since.isValid()) {
        where += QStringLiteral(" AND %1 >= ?").arg(taken);
        values << RecordTimeText(filter.Since);
    }
    if (filter.Until.isValid()) {
        where += QStringLiteral(" AND %1 < ?").arg(taken);
        values << RecordTimeText(filter.Until);
    }
    if (filter.AboveRow && *filter.AboveRow >= 0 && *filter.AboveRow < int(ResultNuclides.size())) {
        // The column comes from the program's own list, never from the text typed.
        static const std::array<const char*, 4> columns{"cs_all_activity", "cs134_activity", "cs137_activity",
                                                        "k40_activity"};
        where += QStringLiteral(" AND %1 > ?").arg(QLatin1String(columns[size_t(*filter.AboveRow)]));
        values << filter.AboveActivity;
    }
    QString tail = QStringLiteral("ORDER BY recorded_at DESC, id DESC");
    if (filter.Limit > 0 || filter.Offset > 0) {
        // No limit: NULL on PostgreSQL, a negative one on SQLite.
        tail += QStringLiteral(" LIMIT ? OFFSET ?");
        const QVariant none = IsPostgres(location_) ? QVariant(QMetaType::fromType<qint64>()) : QVariant(qint64(-1));
        values << (filter.Limit > 0 ? QVariant(qint64(filter.Limit)) : none) << filter.Offset;
    }
    return Select(where, values, tail, take);
}

std::optional<std::vector<ResultRecord>> ResultsRegister::List(const ResultFilter& filter)
{
    std::vector<ResultRecord> records;
    if (!Each(filter, [&records](const ResultRecord& r) { records.push_back(r); }))
        return std::nullopt;
    return records;
}

std::optional<ResultRecord> ResultsRegister::Find(const QString& numberOrUuid)
{
    error_.clear();
    bool isNumber = false;
    const qint64 n = numberOrUuid.toLongLong(&isNumber);
    std::optional<ResultRecord> found;
    if (!Select(isNumber ? QStringLiteral("id = ?") : QStringLiteral("uuid = ?"),
                {isNumber ? QVariant(n) : QVariant(numberOrUuid.toLower())}, {},
                [&found](const ResultRecord& r) { found = r; }))
        return std::nullopt;
    return found;
}

bool ResultsRegister::EachInChain(const std::function<void(const ResultRecord&)>& take)
{
    if (!OpenToLook())
        return false;
    if (!StoredLayout().has_value())
        return false;
    // A register of an older layout has no chain yet: every record is
    // outside it until the register is brought up.
    QSqlQuery probe(QSqlDatabase::database(connection_, false));
    const bool chained = probe.exec(QStringLiteral("SELECT sequence FROM results WHERE 1 = 0"));
    probe.finish();
    return Select(QStringLiteral("1 = 1"), {},
                  chained ? QStringLiteral("ORDER BY sequence") : QStringLiteral("ORDER BY id"),
                  take);
}

bool ResultsRegister::Backup(const QString& destination)
{
    if (IsPostgres(location_))
        return Fail(QStringLiteral("a PostgreSQL register is backed up with pg_dump (see the README)"));
    if (!OpenToLook())
        return false;
    const QString temporary = destination + QStringLiteral(".partial");
    QFile::remove(temporary);
    // One read transaction: the copy holds the register as it was at one
    // moment, the records still in the -wal file included.
    // The connection is opened read-only; query_only would refuse even the
    // copy's own file.
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("PRAGMA query_only = OFF")) || !q.prepare(QStringLiteral("VACUUM INTO ?")))
        return Fail(q.lastError().text());
    q.addBindValue(temporary);
    const bool copied = q.exec();
    const QString why = q.lastError().text();
    Close();  // so a lookup after it finds the connection read-only again
    if (!copied) {
        QFile::remove(temporary);
        return Fail(why);
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData()) != 0)
        return Fail(QStringLiteral("%1: cannot be written").arg(destination));
    return true;
}

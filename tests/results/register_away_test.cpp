/*
 * Tests what the results register does when its database goes away and comes back, when it holds a
 * later layout, and when an earlier program made it, each on SQLite and on PostgreSQL. The
 * PostgreSQL cases get a server of their own in a new folder, so Away can stop it without touching
 * the shared one. Back restarts that server or releases the SQLite lock. TearDown calls Back
 * before destroying the server, so a test that failed while away still cleans up. RawConnection
 * reaches the register past the program, to hold locks, plant layouts and check what is left.
 */
#include "results/register_fixture.h"
#include "results/result_chain.h"
#include "results/result_fields.h"
#include "results/result_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// A register that goes away between two results and comes back: on
// PostgreSQL a server of the test's own, stopped and started again; on
// SQLite the file held by another program past the busy time-out.
class RegisterAway : public RegisterCase {
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::Sqlite) {
            RegisterCase::SetUp();
            return;
        }
        // RegisterCase::SetUp is skipped on this path, so the temporary folder that holds the data
        // folder is checked here.
        ASSERT_TRUE(dir.isValid());
        server = TestCluster::NewFolder();
        QString log;
        ASSERT_TRUE(TestCluster::Start(server, &log)) << log.toStdString();
        const auto made = NewDatabase(server, &log);
        ASSERT_TRUE(made) << log.toStdString();
        location = *made;
        ResultsRegister owner(location);
        // The owner makes the layout once, as the base fixture does, so the stations in the tests
        // only record into it.
        ASSERT_TRUE(owner.Upgrade()) << owner.Error().toStdString();
    }
    void TearDown() override
    {
        // Back runs first, so a test that stopped while away releases the lock or restarts the
        // server; server is empty on SQLite, so only PostgreSQL destroys one.
        Back();
        if (!server.isEmpty()) {
            QString log;
            EXPECT_TRUE(TestCluster::Destroy(server, &log)) << log.toStdString();
        }
    }

    void Away()
    {
        if (GetParam() == Backend::Postgres) {
            QString log;
            ASSERT_TRUE(TestCluster::Stop(server, &log)) << log.toStdString();
            return;
        }
        // BEGIN EXCLUSIVE takes SQLite's write lock and keeps it until Back rolls back, so the
        // recorder's writes wait out the busy time-out and fail.
        QSqlDatabase db = RawConnection(QStringLiteral("holder"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        holding = true;
    }
    void Back()
    {
        if (GetParam() == Backend::Postgres) {
            QString log;
            // postmaster.pid exists while the server runs, so Back starts it only after Away
            // stopped it, and the second call from TearDown does nothing.
            if (!server.isEmpty() && !QFileInfo::exists(server + QStringLiteral("/data/postmaster.pid"))) {
                EXPECT_TRUE(TestCluster::Start(server, &log)) << log.toStdString();
            }
            return;
        }
        // Without holding, Away never ran or Back already let go, and no "holder" connection
        // exists to close.
        if (!holding)
            return;
        {
            // The inner scope drops this handle before removeDatabase, which Qt wants done with no
            // copy of the connection left.
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("holder"));
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        holding = false;
    }

    // A connection to the register past the program, as another program
    // or a person at the database's own prompt has it.
    QSqlDatabase RawConnection(const QString& name) const
    {
        const bool sqlite = GetParam() == Backend::Sqlite;
        // The connection is named, so callers must remove it by that name once done.
        QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        db.setDatabaseName(sqlite ? location.SqlitePath : location.Database);
        db.setHostName(location.Host);
        db.setUserName(location.User);
        // The search path puts the schema tolvane before public, so unqualified table names find
        // the register in whichever schema holds it.
        if (!sqlite)
            db.setConnectOptions(QStringLiteral("options='-c search_path=tolvane,public'"));
        return db;
    }

    RegisterOptions Quick() const
    {
        RegisterOptions o;
        // A short busy time-out lets the SQLite case give up on the held lock and spool after 300
        // ms instead of waiting long.
        o.BusyTimeoutMs = 300;
        return o;
    }

    // Empty on SQLite, which Back and TearDown test before touching a server.
    QString server;
    bool holding = false;
};

TEST_P(RegisterAway, ResultWaitsInSpoolAndArrivesOnceInOrder)
{
    ResultRecorder recorder(location, DataFolder(), Quick());
    // Returns the outcome together with the record as made, so the spooled copy can be compared
    // field by field.
    auto record = [&](const char* sample) {
        ResultRecord r = ExampleRecord(QString::fromLatin1(sample));
        return std::pair{RecordResult(recorder, r, ResultOrigin::Window), r};
    };
    EXPECT_EQ(RecordFate::Recorded, record("one").first.Fate);

    Away();
    const auto [away, waiting] = record("two");
    EXPECT_EQ(RecordFate::Spooled, away.Fate);
    EXPECT_FALSE(away.Problem.isEmpty());
    const std::vector<SpooledRecord> spooled = recorder.Spool().Waiting();
    ASSERT_EQ(1u, spooled.size());
    ASSERT_TRUE(spooled[0].Record);
    EXPECT_EQ(waiting, *spooled[0].Record) << "the spool keeps every field";
    // The spool file's text is kept to write it back later, after delivery has removed it.
    const std::string spoolFile = FileText(spooled[0].File);

    Back();
    // The next result delivers the one waiting first.
    EXPECT_EQ(RecordFate::Recorded, record("three").first.Fate);
    EXPECT_TRUE(recorder.Spool().Empty());

    // A crash after the register took it but before the file went: the
    // file delivered again adds nothing.
    QFile again(spooled[0].File);
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    // Recreating the file copies a crash between the register taking the record and the file being
    // deleted.
    again.write(spoolFile.data(), qint64(spoolFile.size()));
    again.close();
    const SpoolDelivery redelivered = recorder.DeliverSpool();
    // The delivery counts the file as delivered, yet the three rows checked below show it added no
    // row.
    EXPECT_EQ(1, redelivered.Delivered);
    EXPECT_TRUE(recorder.Spool().Empty());

    ResultsRegister reg(location);
    const auto all = reg.List({});
    ASSERT_TRUE(all) << reg.Error().toStdString();
    QStringList order;
    // List returns newest first, so walking it backwards prints the records in the order made for
    // the failure message.
    for (auto it = all->rbegin(); it != all->rend(); ++it)
        order << QStringLiteral("%1:%2").arg(it->SampleId).arg(it->Number);
    ASSERT_EQ(3u, all->size()) << order.join(' ').toStdString();
    // In the order made, numbered in the order delivered.
    EXPECT_EQ("one", all->at(2).SampleId.toStdString());
    EXPECT_EQ("two", all->at(1).SampleId.toStdString());
    EXPECT_EQ("three", all->at(0).SampleId.toStdString());
    EXPECT_LT(all->at(2).Number, all->at(1).Number);
    EXPECT_LT(all->at(1).Number, all->at(0).Number);
    // The uuid given when the record was made survives the spool.
    EXPECT_EQ(waiting.Uuid, all->at(1).Uuid);
}

// A register written by a later program is refused with a clear message
// and not touched: not its records, not its layout, not its file.
TEST_P(RegisterAway, LaterLayoutRefusedUntouched)
{
    {
        ResultsRegister reg(location);
        ResultRecord r = ExampleRecord(QStringLiteral("kept"));
        StampRecord(r, ResultOrigin::Cli);
        ASSERT_TRUE(reg.Add(r)) << reg.Error().toStdString();
    }
    // What a later program would leave: a layout this one does not know.
    {
        const QString name = QStringLiteral("later");
        {
            QSqlDatabase db = RawConnection(name);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)")
                                   .arg(RegisterSchemaVersion + 1)));
            // A table this program does not know, next to a version one above
            // RegisterSchemaVersion.
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE later_things (x INTEGER)")));
            if (GetParam() == Backend::Sqlite) {
                // TRUNCATE moves the write-ahead log into the main file, so comparing that file
                // alone covers every change.
                ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    const std::string before = FileText(location.SqlitePath);

    // Default options: the refusal comes from the layout, not from a busy lock.
    ResultRecorder recorder(location, DataFolder());
    ResultRecord r = ExampleRecord(QStringLiteral("refused"));
    const RecordOutcome outcome = RecordResult(recorder, r, ResultOrigin::Window);
    EXPECT_EQ(RecordFate::Spooled, outcome.Fate) << "the result waits for a program that knows the register";
    EXPECT_TRUE(outcome.Problem.contains(QStringLiteral("later version of Tolvane"))) << outcome.Problem.toStdString();
    EXPECT_TRUE(outcome.Problem.contains(QStringLiteral("left as it is"))) << outcome.Problem.toStdString();
    ResultsRegister reg(location);
    // Both a lookup and Open refuse the later layout.
    EXPECT_FALSE(reg.List({}));
    EXPECT_FALSE(reg.Open());

    if (GetParam() == Backend::Sqlite) {
        EXPECT_FALSE(before.empty());
        EXPECT_TRUE(before == FileText(location.SqlitePath)) << "the file is as it was";
    }
    // Its content too, seen past the program.
    const QString name = QStringLiteral("look");
    {
        QSqlDatabase db = RawConnection(name);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // With one row, MIN(sample_id) is that row's sample.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*), MIN(sample_id) FROM results")) && q.next());
        EXPECT_EQ(1, q.value(0).toInt());
        EXPECT_EQ(QStringLiteral("kept"), q.value(1).toString());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) && q.next());
        EXPECT_EQ(RegisterSchemaVersion + 1, q.value(0).toInt());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A register the earlier program made (layout 2, on PostgreSQL in the
// schema `public`) still opens: lookups read it as it is and change
// nothing; it is brought up (chained, and on a server moved into the
// schema `tolvane`) by a recorder on SQLite, on a server only when its
// owner asks; then its records pass the audit and new ones join the chain.
TEST_P(RegisterAway, AnEarlierProgramsRegisterOpensAndIsBroughtUpOnlyWhenAsked)
{
    // The register SetUp made is removed: the SQLite file, or on PostgreSQL the schema tolvane
    // with everything in it, so the tables below land in public.
    const bool sqlite = GetParam() == Backend::Sqlite;
    if (sqlite)
        QFile::remove(location.SqlitePath);
    else
        ASSERT_EQ("", RawSql({QStringLiteral("DROP SCHEMA tolvane CASCADE")}).toStdString());
    // The earlier program's layout, as it made it.
    QStringList columns{sqlite ? QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")
                               : QStringLiteral("id BIGSERIAL PRIMARY KEY")};
    QStringList names, marks;
    for (const ResultField& f : ResultFields()) {
        // Only the fields of layout 2 or earlier become columns. Types other than text, integer
        // and boolean become REAL or DOUBLE PRECISION.
        if (f.Since > 2)
            continue;
        const char* type = f.Type == FieldType::Text      ? "TEXT"
                           : f.Type == FieldType::Integer ? "BIGINT"
                           : f.Type == FieldType::Boolean ? "BOOLEAN"
                           : sqlite                       ? "REAL"
                                                          : "DOUBLE PRECISION";
        columns << f.Name + QLatin1Char(' ') + QLatin1String(type);
        names << f.Name;
        marks << QStringLiteral("?");
    }
    // Versions 1 and 2, as the earlier program leaves them after its own upgrade.
    ASSERT_EQ("", RawSql({QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
                          QStringLiteral("INSERT INTO schema_version (version) VALUES (1), (2)"),
                          QStringLiteral("CREATE TABLE results (%1)").arg(columns.join(QStringLiteral(", ")))})
                      .toStdString());
    std::vector<ResultRecord> before;
    {
        QSqlDatabase db = RawConnection(QStringLiteral("earlier"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO results (%1) VALUES (%2)")
                                  .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))));
        for (int i = 0; i < 3; ++i) {
            // i makes the three records differ.
            ResultRecord r = ExampleRecord(QStringLiteral("earlier-%1").arg(i), i);
            StampRecord(r, ResultOrigin::Cli);
            for (const ResultField& f : ResultFields())
                if (f.Since > 2)
                    f.Set(r, QVariant());  // fields the earlier program did not have
            for (const ResultField& f : ResultFields())
                if (f.Since <= 2)
                    q.addBindValue(f.Get(r));
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            // The number the database gave, which the register later reports as Number.
            r.Number = q.lastInsertId().toLongLong();
            before.push_back(r);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    // On SQLite the file is kept to show that lookups leave it byte for byte as it was.
    const std::string file = sqlite ? FileText(location.SqlitePath) : std::string();

    // Looked up as it is.
    {
        ResultsRegister reg(location);
        const auto found = reg.Find(before[1].Uuid);
        ASSERT_TRUE(found) << reg.Error().toStdString();
        EXPECT_EQ(before[1], *found);
        ASSERT_EQ(3u, reg.List({}).value_or(std::vector<ResultRecord>{}).size());
        // A lookup reads layout 2 as it stands and migrates nothing.
        EXPECT_EQ(2, reg.StoredSchemaVersion().value_or(0)) << "a lookup migrates nothing";
    }
    if (sqlite) {
        EXPECT_TRUE(file == FileText(location.SqlitePath)) << "a lookup leaves the file as it was";
    }

    ResultRecord next = ExampleRecord(QStringLiteral("next"));
    StampRecord(next, ResultOrigin::Cli);
    if (!sqlite) {
        ResultsRegister station(location);
        EXPECT_FALSE(station.Add(next)) << "a station never migrates a server's register";
        EXPECT_TRUE(station.Error().contains(QStringLiteral("results upgrade"))) << station.Error().toStdString();
        EXPECT_EQ(2, station.StoredSchemaVersion().value_or(0));
        ResultsRegister owner(location);
        ASSERT_TRUE(owner.Upgrade()) << owner.Error().toStdString();
        // An earlier program looking in `public` finds a later layout
        // there, and so records nowhere else.
        QSqlDatabase db = RawConnection(QStringLiteral("public"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // to_regclass gives NULL for a table that is absent, so the first column is true once
        // results has left public.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT to_regclass('public.results') IS NULL, "
                                          "to_regclass('tolvane.results') IS NOT NULL, "
                                          "(SELECT MAX(version) FROM public.schema_version)")) &&
                    q.next());
        EXPECT_TRUE(q.value(0).toBool() && q.value(1).toBool()) << "the records moved into the schema tolvane";
        EXPECT_GT(q.value(2).toInt(), 2);
        db.close();
        QSqlDatabase::removeDatabase(QStringLiteral("public"));
    }
    // On SQLite this Add brings the register up. On PostgreSQL the owner's Upgrade already did.
    ResultsRegister reg(location);
    ASSERT_TRUE(reg.Add(next)) << reg.Error().toStdString();
    EXPECT_EQ(RegisterSchemaVersion, reg.StoredSchemaVersion().value_or(0));
    ChainAudit audit;
    ASSERT_TRUE(reg.EachInChain([&audit](const ResultRecord& r) { audit.Add(r); })) << reg.Error().toStdString();
    // The three earlier records and next.
    EXPECT_EQ(4, audit.Checked());
    EXPECT_TRUE(audit.Findings().empty()) << audit.Findings().front().Text.toStdString();
    for (const ResultRecord& r : before) {
        const auto found = reg.Find(r.Uuid);
        ASSERT_TRUE(found);
        ResultRecord expected = r;
        // Bring-up gives each old record its chain link, so the link is taken from the found
        // record before comparing.
        expected.Link = found->Link;
        EXPECT_EQ(expected, *found) << "brought up with its fields as they were";
        // Each old record's link keeps layout 2, the layout it was made under.
        EXPECT_EQ(2, found->Link.Layout);
    }
    // The three earlier records take the chain places before next.
    EXPECT_EQ(4, next.Link.Sequence);
}

// Each test runs once per back end, with BackendName naming the instance.
INSTANTIATE_TEST_SUITE_P(Backends, RegisterAway, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace

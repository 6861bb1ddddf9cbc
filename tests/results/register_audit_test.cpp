#include "results/register_fixture.h"
#include "results/result_chain.h"
#include "results/result_fields.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <set>

namespace {

using Kind = AuditFinding::Kind;

class RegisterAudit : public RegisterCase {
protected:
    // A register of its own for each case: a new file, or a new database
    // its owner has made.
    RegisterLocation Fresh(const QString& name, const QString& encoding = QStringLiteral("UTF8"))
    {
        if (GetParam() == Backend::Sqlite) {
            RegisterLocation l = location;
            l.SqlitePath = dir.filePath(name + QStringLiteral(".sqlite"));
            return l;
        }
        RegisterLocation l = location;
        RegisterLocation admin = location;
        admin.Database = QStringLiteral("postgres");
        l.Database = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
        const QString made = ::RawSql(admin, {QStringLiteral("CREATE DATABASE %1 ENCODING '%2' LC_COLLATE 'C' "
                                                             "LC_CTYPE 'C' TEMPLATE template0")
                                                  .arg(l.Database, encoding)});
        EXPECT_EQ("", made.toStdString());
        ResultsRegister owner(l);
        EXPECT_TRUE(owner.Upgrade()) << owner.Error().toStdString();
        return l;
    }

    // Lifts the register's own refusal of changes, as its owner (or anyone
    // with the file) can.
    QStringList Unguarded() const
    {
        if (GetParam() == Backend::Sqlite)
            return {QStringLiteral("DROP TRIGGER results_no_update"), QStringLiteral("DROP TRIGGER results_no_delete")};
        return {QStringLiteral("ALTER TABLE results DISABLE TRIGGER USER")};
    }

    static std::vector<ResultRecord> AddFive(ResultsRegister& reg)
    {
        std::vector<ResultRecord> made;
        for (int i = 1; i <= 5; ++i) {
            made.push_back(Made(QStringLiteral("S-%1").arg(i), i));
            EXPECT_TRUE(reg.Add(made.back())) << reg.Error().toStdString();
        }
        return made;
    }

    static std::vector<AuditFinding> Audit(ResultsRegister& reg, const QString& notedHead = {})
    {
        ChainAudit audit;
        if (!notedHead.isEmpty())
            audit.ExpectHead(notedHead.section(QLatin1Char(':'), 0, 0).toLongLong(), notedHead.section(QLatin1Char(':'), 1));
        EXPECT_TRUE(reg.EachInChain([&audit](const ResultRecord& r) { audit.Add(r); })) << reg.Error().toStdString();
        return audit.Findings();
    }
};

// Each change made in SQL past the program is named by the audit: a
// changed figure, a removed record, a swapped pair, a record slipped in,
// and, against the head noted before, records taken off the end.
TEST_P(RegisterAudit, ChangesMadeInSqlAreEachNamed)
{
    QStringList fields;
    for (const ResultField& f : ResultFields())
        fields << f.Name;
    const QString copied = QString(fields.join(QStringLiteral(", "))).replace(QStringLiteral("uuid,"), QStringLiteral("'forged',"));
    const struct {
        const char* what;
        QStringList sql;
        std::set<std::pair<Kind, int>> named;  // the kind and the record (1-5, 6 the forged; 0 a place)
        bool exactly;
    } cases[] = {
        {"nothing", {}, {}, true},
        {"an UPDATE", {QStringLiteral("UPDATE results SET cs137_activity = 12.5 WHERE sequence = 2")},
         {{Kind::Changed, 2}}, true},
        {"a DELETE", {QStringLiteral("DELETE FROM results WHERE sequence = 3")}, {{Kind::Missing, 0}}, true},
        {"a swapped pair",
         {QStringLiteral("UPDATE results SET sequence = -2 WHERE sequence = 2"),
          QStringLiteral("UPDATE results SET sequence = 2 WHERE sequence = 3"),
          QStringLiteral("UPDATE results SET sequence = 3 WHERE sequence = -2")},
         {{Kind::Reordered, 2}, {Kind::Reordered, 3}}, false},
        // Whole in itself, so only the head noted before shows it.
        {"the last two DELETEd", {QStringLiteral("DELETE FROM results WHERE sequence >= 4")}, {{Kind::Missing, 0}},
         true},
        {"an INSERT", {QStringLiteral("INSERT INTO results (%1) SELECT %2 FROM results WHERE sequence = 1")
                           .arg(fields.join(QStringLiteral(", ")), copied)},
         {{Kind::Unchained, 6}}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const RegisterLocation l = Fresh(QStringLiteral("case%1").arg(n++));
        std::vector<ResultRecord> made;
        QString head;
        {
            ResultsRegister reg(l);
            made = AddFive(reg);
            ChainAudit audit;
            ASSERT_TRUE(reg.EachInChain([&audit](const ResultRecord& r) { audit.Add(r); }));
            head = audit.Head();
            ASSERT_TRUE(head.startsWith(QStringLiteral("5:"))) << head.toStdString();
        }
        if (!c.sql.isEmpty()) {
            ASSERT_EQ("", ::RawSql(l, Unguarded() + c.sql).toStdString()) << c.what;
        }
        ResultsRegister reg(l);
        std::set<std::pair<Kind, int>> named;
        QStringList said;
        for (const AuditFinding& f : Audit(reg, head)) {
            int which = 0;
            for (size_t i = 0; i < made.size(); ++i)
                if (made[i].Number == f.Number)
                    which = int(i) + 1;
            if (f.What == Kind::Unchained)
                which = 6;
            named.insert({f.What, which});
            said << f.Text;
        }
        const std::string text = said.join(QLatin1Char('\n')).toStdString();
        if (c.exactly) {
            EXPECT_EQ(c.named, named) << c.what << ":\n" << text;
        } else {
            for (const auto& expected : c.named)
                EXPECT_TRUE(named.count(expected)) << c.what << ": record " << expected.second << ":\n" << text;
            for (const auto& [kind, which] : named)
                EXPECT_TRUE(which != 1 && which != 5) << c.what << ": record " << which << " is untouched:\n" << text;
        }
        if (c.sql.isEmpty()) {
            EXPECT_TRUE(said.isEmpty()) << text;
        }
    }
}

// A record the register refuses for what it holds is set aside with its
// reason, and never holds up the ones after it, made now or waiting in the
// spool. On PostgreSQL a LATIN1 database refuses a sample ID with "Ω"; on
// SQLite a rule the lab added refuses one.
TEST_P(RegisterAudit, ARefusedRecordIsSetAsideAndTheRestRecorded)
{
    const bool sqlite = GetParam() == Backend::Sqlite;
    const RegisterLocation l = Fresh(QStringLiteral("refusing"), QStringLiteral("LATIN1"));
    const QString refusedId = sqlite ? QStringLiteral("poison") : QStringLiteral("Ω-7");
    if (sqlite) {
        ResultsRegister made(l);
        ASSERT_TRUE(made.Open()) << made.Error().toStdString();
        made.Close();
        ASSERT_EQ("", ::RawSql(l, {QStringLiteral("CREATE TRIGGER poison BEFORE INSERT ON results WHEN "
                                                  "NEW.sample_id = 'poison' BEGIN SELECT RAISE(ABORT, 'no poison'); "
                                                  "END")})
                          .toStdString());
    }
    ResultRecorder recorder(l, DataFolder());
    auto record = [&](const QString& sample) {
        ResultRecord r = ExampleRecord(sample);
        return std::pair{RecordResult(recorder, r, ResultOrigin::Monitoring), r};
    };
    EXPECT_EQ(RecordFate::Recorded, record(QStringLiteral("one")).first.Fate);
    const auto [refused, poison] = record(refusedId);
    ASSERT_EQ(RecordFate::Refused, refused.Fate) << refused.Problem.toStdString();
    EXPECT_TRUE(QFile::exists(refused.Aside)) << refused.Aside.toStdString();
    EXPECT_FALSE(FileText(refused.Aside + QStringLiteral(".why")).empty());
    EXPECT_EQ(RecordFate::Recorded, record(QStringLiteral("two")).first.Fate) << "the next one is taken";
    EXPECT_TRUE(recorder.Spool().Empty());

    // The same refused record and a good one waiting in the spool (as
    // after the register was away): the refused one is set aside and
    // named, the good one delivered, the new one recorded.
    ResultRecord waitingPoison = ExampleRecord(refusedId);
    StampRecord(waitingPoison, ResultOrigin::Monitoring);
    ResultRecord waitingGood = ExampleRecord(QStringLiteral("waited"));
    StampRecord(waitingGood, ResultOrigin::Monitoring);
    QString error;
    ASSERT_TRUE(recorder.Spool().Keep(waitingPoison, &error)) << error.toStdString();
    ASSERT_TRUE(recorder.Spool().Keep(waitingGood, &error)) << error.toStdString();
    const auto [third, made] = record(QStringLiteral("three"));
    EXPECT_EQ(RecordFate::Recorded, third.Fate) << third.Problem.toStdString();
    ASSERT_EQ(1, third.SetAside.size());
    EXPECT_TRUE(third.SetAside[0].contains(waitingPoison.Uuid)) << third.SetAside[0].toStdString();
    EXPECT_TRUE(recorder.Spool().Empty());

    ResultsRegister reg(l);
    QStringList order;
    for (const ResultRecord& r : reg.List({}).value_or(std::vector<ResultRecord>{}))
        order.prepend(r.SampleId);
    EXPECT_EQ("one two waited three", order.join(QLatin1Char(' ')).toStdString());
    EXPECT_TRUE(Audit(reg).empty()) << "a refusal leaves no hole in the chain";
}

// A later program that only added a column older programs may leave empty
// keeps them recording; the audit still finds every record whole.
TEST_P(RegisterAudit, AnOlderProgramWritesToARegisterWithALaterAdditiveLayout)
{
    {
        ResultsRegister reg(location);
        ResultRecord r = Made(QStringLiteral("before"));
        ASSERT_TRUE(reg.Add(r)) << reg.Error().toStdString();
    }
    const int later = RegisterSchemaVersion + 1;
    ASSERT_EQ("", RawSql({QStringLiteral("ALTER TABLE results ADD COLUMN later_thing TEXT"),
                          QStringLiteral("INSERT INTO schema_version (version, writers_from) VALUES (%1, %2)")
                              .arg(later)
                              .arg(RegisterSchemaVersion)})
                      .toStdString());
    ResultRecorder recorder(location, DataFolder());
    ResultRecord r = ExampleRecord(QStringLiteral("after"));
    const RecordOutcome outcome = RecordResult(recorder, r, ResultOrigin::Cli);
    EXPECT_EQ(RecordFate::Recorded, outcome.Fate) << outcome.Problem.toStdString();
    ResultsRegister reg(location);
    const auto found = reg.Find(r.Uuid);
    ASSERT_TRUE(found) << reg.Error().toStdString();
    EXPECT_EQ(r, *found);
    EXPECT_EQ(later, reg.StoredSchemaVersion().value_or(0)) << "left at its later layout";
    EXPECT_TRUE(Audit(reg).empty());

    // A later layout that older programs may not write to is left alone.
    ASSERT_EQ("", RawSql({QStringLiteral("INSERT INTO schema_version (version, writers_from) VALUES (%1, %1)")
                              .arg(later + 1)})
                      .toStdString());
    ResultRecord refused = ExampleRecord(QStringLiteral("refused"));
    EXPECT_EQ(RecordFate::Spooled, RecordResult(recorder, refused, ResultOrigin::Cli).Fate);
}

INSTANTIATE_TEST_SUITE_P(Backends, RegisterAudit, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

// On PostgreSQL the stations record with INSERT and SELECT only; the
// schema refuses UPDATE, DELETE and TRUNCATE of records, to the stations
// and to the owner alike.
TEST(RegisterRoles, StationsRecordAndNobodyChangesOrRemoves)
{
    QString why;
    const QString server = SharedServerFolder(&why);
    ASSERT_FALSE(server.isEmpty()) << "no PostgreSQL server for the tests: " << why.toStdString();
    const auto made = NewDatabase(server, &why);
    ASSERT_TRUE(made) << why.toStdString();
    const RegisterLocation owner = *made;
    {
        ResultsRegister reg(owner);
        ASSERT_TRUE(reg.Upgrade()) << reg.Error().toStdString();
    }
    // The grants the README gives a station.
    const QString role = QStringLiteral("station_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    ASSERT_EQ("", RawSql(owner, {QStringLiteral("CREATE ROLE %1 LOGIN").arg(role),
                                 QStringLiteral("GRANT USAGE ON SCHEMA tolvane TO %1").arg(role),
                                 QStringLiteral("GRANT SELECT, INSERT ON tolvane.results, tolvane.schema_version TO %1")
                                     .arg(role),
                                 QStringLiteral("GRANT USAGE ON SEQUENCE tolvane.results_id_seq TO %1").arg(role)})
                      .toStdString());
    RegisterLocation station = owner;
    station.User = role;
    QTemporaryDir data;
    ResultRecorder recorder(station, data.path());
    for (const char* sample : {"first", "second"}) {
        ResultRecord r = ExampleRecord(QString::fromLatin1(sample));
        const RecordOutcome outcome = RecordResult(recorder, r, ResultOrigin::Monitoring);
        EXPECT_EQ(RecordFate::Recorded, outcome.Fate) << sample << ": " << outcome.Problem.toStdString();
    }
    for (const QString& user : {role, owner.User}) {
        for (const char* change : {"UPDATE results SET cs137_activity = 12.5 WHERE sequence = 1",
                                   "DELETE FROM results WHERE sequence = 2", "TRUNCATE results"}) {
            EXPECT_NE("", RawSql(owner, {QLatin1String(change)}, user).toStdString())
                << change << " as " << user.toStdString();
        }
    }
    ResultsRegister look(station);
    ChainAudit audit;
    ASSERT_TRUE(look.EachInChain([&audit](const ResultRecord& r) { audit.Add(r); })) << look.Error().toStdString();
    EXPECT_EQ(2, audit.Checked());
    EXPECT_TRUE(audit.Findings().empty());
    look.Close();
    EXPECT_EQ("", RawSql(owner, {QStringLiteral("DROP OWNED BY %1").arg(role), QStringLiteral("DROP ROLE %1").arg(role)})
                      .toStdString());
}

}  // namespace

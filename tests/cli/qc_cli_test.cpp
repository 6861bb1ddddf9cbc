/*
 * Drives the tool's qc and acquire commands against a register of checks kept in SQLite, and calls
 * the lock check once directly. The suite setup simulates twenty-two ordinary checks and one with
 * a gain shift into a shared temporary directory. Each test then adds a chosen sequence of them
 * with qc add and tries locked starts between the additions. The fixture's name field gives each
 * test its own register file, so checks added in one test never show up in another. One test edits
 * the database with Qt SQL, outside the tool, to show that the tool notices the change.
 */
#include "cli/cli_fixture.h"
#include "cli/cli_qc.h"

#include <QImage>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

// The check source's control charts through the tool: twenty checks set
// the limits, a check with the gain 1 % off is flagged beyond the action
// limit and locks the start of a run until a good check follows; the chart
// is drawn; a check changed behind the program's back breaks the chain.

namespace {

class QcCli : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Created once for the whole suite and freed in TearDownTestSuite; every test reads the
        // same simulated files through Path.
        dir = new QTemporaryDir;
        for (int i = 0; i < 22; ++i) {
            const QString name = QStringLiteral("c%1.dat").arg(i);
            // Seeds 300 to 321 make c0.dat to c21.dat differ from each other yet stay
            // reproducible; a failing ASSERT here only returns from SetUpTestSuite, and the later
            // files are then missing.
            const CliRun r = RunTool({"simulate", "--scene", "check-cs137", "--preset", "600", "--seed",
                                      QString::number(300 + i), "-o", Path(name)});
            ASSERT_EQ(0, r.Code) << r.Err;
        }
        const CliRun off = RunTool({"simulate", "--scene", "check-cs137", "--preset", "600", "--seed", "399",
                                    "--gain-shift", "1", "-o", Path(QStringLiteral("off.dat"))});
        ASSERT_EQ(0, off.Code) << off.Err;
    }
    static void TearDownTestSuite() { delete dir; }
    static QString Path(const QString& name) { return dir->filePath(name); }
    static inline QTemporaryDir* dir = nullptr;
    // Keyed by the running test's name, so the first test writes
    // AFlaggedCheckLocksTheStartUntilAGoodOne.sqlite next to the check files.
    QString Register() const { return QStringLiteral("sqlite://") + Path(QStringLiteral("%1.sqlite").arg(name)); }
    CliRun Add(const QString& file) { return RunTool({"qc", "add", Path(file), "--results", Register()}); }
    CliRun Start()
    {
        // Each start writes a fresh output file, run-1.dat, run-2.dat and so on, because runs is
        // incremented before it is used.
        return RunTool({"acquire", "--simulate=background", "--preset", "1", "--qc-lock", "--results", Register(), "-o",
                        Path(QStringLiteral("run-%1.dat").arg(++runs))});
    }
    // Read while the fixture is constructed, which happens anew for each test, so it names the
    // test about to run.
    QString name = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
    int runs = 0;
};

}  // namespace

TEST_F(QcCli, AFlaggedCheckLocksTheStartUntilAGoodOne)
{
    // An empty register refuses the locked start with exit code 1.
    const CliRun none = Start();
    EXPECT_EQ(1, none.Code);
    EXPECT_NE(none.Err.find("no check"), std::string::npos) << none.Err;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(0, Add(QStringLiteral("c%1.dat").arg(i)).Code);
    // c0 to c19 become sequences 1 to 20 and set the limits; c20 is sequence 21 and is judged
    // against them.
    const CliRun good = Add(QStringLiteral("c20.dat"));
    EXPECT_NE(good.Out.find("within the control limits"), std::string::npos) << good.Out;
    EXPECT_EQ(0, Start().Code);

    // The gain-shifted check becomes sequence 22, the number the refusal below quotes.
    const CliRun off = Add(QStringLiteral("off.dat"));
    EXPECT_NE(off.Out.find("FLAGGED: centroid: beyond the action limit"), std::string::npos) << off.Out;
    const CliRun locked = Start();
    EXPECT_EQ(1, locked.Code);
    EXPECT_NE(locked.Err.find("the last check (22) is beyond its action limits: centroid at"), std::string::npos)
        << locked.Err;

    // c21, a good check stored as sequence 23, lifts the lock.
    ASSERT_EQ(0, Add(QStringLiteral("c21.dat")).Code);
    const CliRun again = Start();
    EXPECT_EQ(0, again.Code) << again.Err;

    const QString png = Path(QStringLiteral("centroid.png"));
    const CliRun chart = RunTool({"qc", "chart", "--quantity", "centroid", "-o", png, "--results", Register()});
    ASSERT_EQ(0, chart.Code) << chart.Err;
    EXPECT_FALSE(QImage(png).isNull());
    // A quantity the chart does not take exits with 2, not with the 1 of a refused start.
    EXPECT_EQ(2, RunTool({"qc", "chart", "--quantity", "height", "-o", png, "--results", Register()}).Code);
}

// An old check locks too, and says how old.
TEST(QcLock, AnOldCheckLocks)
{
    // Three checks, all recorded thirty hours before now, with centroids 661, 662 and 663.
    std::vector<QcCheck> checks(3);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (std::size_t i = 0; i < checks.size(); ++i) {
        checks[i].Sequence = qint64(i) + 1;
        checks[i].RecordedAt = now.addSecs(-3600 * 30);
        checks[i].Centroid = 661 + double(i);
    }
    // The third argument caps the age in hours: 30 h is beyond 24 h, so a problem is returned,
    // while the 48 h cap in the call below leaves none.
    const auto problem = QcLockProblem(checks, 20, 24, now);
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->contains(QStringLiteral("30.0 h old, more than 24 h"))) << problem->toStdString();
    EXPECT_FALSE(QcLockProblem(checks, 20, 48, now));
}

TEST_F(QcCli, AChangedCheckBreaksTheChainAndTheDatabaseRefusesChanges)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(0, Add(QStringLiteral("c%1.dat").arg(i)).Code);
    const CliRun intact = RunTool({"qc", "list", "--results", Register()});
    EXPECT_EQ(0, intact.Code);
    EXPECT_NE(intact.Out.find("chain: intact, 3 checks"), std::string::npos) << intact.Out;
    {
        // A separate named connection opens the same file the tool writes, so it leaves any
        // default connection alone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tamper"));
        db.setDatabaseName(Path(name + QStringLiteral(".sqlite")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Both statements are refused while the register's triggers stand.
        EXPECT_FALSE(q.exec(QStringLiteral("UPDATE qc_checks SET centroid = 661.7 WHERE sequence = 2")));
        EXPECT_FALSE(q.exec(QStringLiteral("DELETE FROM qc_checks WHERE sequence = 3")));
        // Behind the program's back: the triggers dropped first.
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TRIGGER qc_checks_no_update"))) << q.lastError().text().toStdString();
        // With the update trigger gone the change goes through, and check 2 now holds a centroid
        // it was not recorded with.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE qc_checks SET centroid = 661.7 WHERE sequence = 2")));
        db.close();
    }
    // Called after the block so that db and q are already destroyed; Qt warns and keeps the
    // connection if removeDatabase runs while something still refers to it.
    QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
    const CliRun broken = RunTool({"qc", "list", "--results", Register()});
    // The list exits with 1 and names the changed sequence.
    EXPECT_EQ(1, broken.Code);
    EXPECT_NE(broken.Out.find("chain: BROKEN: check 2 CHANGED since it was recorded"), std::string::npos)
        << broken.Out;
}

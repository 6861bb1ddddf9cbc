#include "cli/cli_fixture.h"
#include "results/register_location.h"
#include "results/result_spool.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// Copies of the measured scenes, for tests that change or remove them.
class ResultsCli : public MeasuredScenes {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(own.isValid());
        for (const char* name : {"sample.dat", "background.dat", "blank.dat"})
            ASSERT_TRUE(QFile::copy(Path(name), Own(name)));
    }
    QString Own(const char* name) const { return own.filePath(QString::fromLatin1(name)); }
    QString Register() const { return own.filePath(QStringLiteral("results.sqlite")); }

    CliRun Activity(const QString& results, const QStringList& more = {})
    {
        return RunTool(QStringList{QStringLiteral("activity"), QStringLiteral("--background"), Own("background.dat"),
                                   Own("sample.dat"), Own("blank.dat"), QStringLiteral("--results"), results} +
                       more);
    }
    CliRun Results(QStringList args)
    {
        return RunTool(QStringList{QStringLiteral("results")} + args << QStringLiteral("--results") << Register());
    }
    static QJsonArray JsonArray(const CliRun& r) { return QJsonDocument::fromJson(QByteArray::fromStdString(r.Out)).array(); }
    static QString Sha256(const QString& path)
    {
        return QString::fromLatin1(QCryptographicHash::hash(FileBytes(path), QCryptographicHash::Sha256).toHex());
    }

    QTemporaryDir own;
};

TEST_F(ResultsCli, ActivityRecordsEachSampleAndResultsFindsThem)
{
    const CliRun activity = Activity(Register(), {QStringLiteral("--json")});
    ASSERT_EQ(0, activity.Code) << activity.Err;
    EXPECT_EQ("", activity.Err);
    const QJsonArray computed = JsonArray(activity);

    const CliRun list = Results({QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(0, list.Code) << list.Err;
    const QJsonArray records = JsonArray(list);
    ASSERT_EQ(2, records.size());
    // Newest first: the blank was calculated after the sample.
    const QJsonObject sample = records[1].toObject(), blank = records[0].toObject();
    EXPECT_GT(blank[QStringLiteral("id")].toInteger(), sample[QStringLiteral("id")].toInteger());
    EXPECT_EQ(QStringLiteral("cli"), sample[QStringLiteral("origin")].toString());
    EXPECT_EQ(QStringLiteral("1.2"), sample[QStringLiteral("program_version")].toString().left(3));
    EXPECT_EQ(QFileInfo(Own("sample.dat")).absoluteFilePath(), sample[QStringLiteral("sample_path")].toString());
    EXPECT_EQ(Sha256(Own("sample.dat")), sample[QStringLiteral("sample_sha256")].toString());
    EXPECT_EQ(QFileInfo(Own("background.dat")).absoluteFilePath(), sample[QStringLiteral("background_path")].toString());
    EXPECT_EQ(Sha256(Own("background.dat")), sample[QStringLiteral("background_sha256")].toString());
    EXPECT_EQ(Own("blank.dat"), blank[QStringLiteral("sample_path")].toString());
    EXPECT_EQ(2048, sample[QStringLiteral("channels")].toInt());
    EXPECT_DOUBLE_EQ(3600.0, sample[QStringLiteral("sample_real_time_s")].toDouble());
    EXPECT_EQ(272, sample[QStringLiteral("cs_all_window_low")].toInt());
    EXPECT_TRUE(sample[QStringLiteral("replaces")].isNull());
    // The rows are the ones printed, to the digit shown.
    const QJsonArray rows = computed[0][QStringLiteral("rows")].toArray();
    for (const auto& [i, prefix] : {std::pair{0, "cs_all"}, std::pair{1, "cs134"}, std::pair{2, "cs137"}, std::pair{3, "k40"}}) {
        const QString p = QLatin1String(prefix);
        EXPECT_NEAR(rows[i][QStringLiteral("activity")].toDouble(), sample[p + QStringLiteral("_activity")].toDouble(), 0.05)
            << prefix;
        EXPECT_NEAR(rows[i][QStringLiteral("detection_limit")].toDouble(),
                    sample[p + QStringLiteral("_detection_limit")].toDouble(), 0.05)
            << prefix;
        EXPECT_EQ(rows[i][QStringLiteral("below_detection_limit")].toBool(),
                  sample[p + QStringLiteral("_below_detection_limit")].toBool())
            << prefix;
    }

    // The same record by number, whole.
    const QString id = QString::number(sample[QStringLiteral("id")].toInteger());
    const CliRun show = Results({QStringLiteral("show"), id, QStringLiteral("--json")});
    ASSERT_EQ(0, show.Code) << show.Err;
    EXPECT_EQ(sample, QJsonDocument::fromJson(QByteArray::fromStdString(show.Out)).object());
    const CliRun shown = Results({QStringLiteral("show"), sample[QStringLiteral("uuid")].toString()});
    ASSERT_EQ(0, shown.Code) << shown.Err;
    EXPECT_NE(std::string::npos, shown.Out.find("sample_sha256: " + Sha256(Own("sample.dat")).toStdString()));

    // Only the contaminated sample has Cs-137 above the blank's.
    const double between = (sample[QStringLiteral("cs137_activity")].toDouble() + blank[QStringLiteral("cs137_activity")].toDouble()) / 2;
    const CliRun above = Results({QStringLiteral("list"), QStringLiteral("--above"),
                                  QStringLiteral("Cs-137=%1").arg(between), QStringLiteral("--csv")});
    ASSERT_EQ(0, above.Code) << above.Err;
    const QStringList lines = QString::fromStdString(above.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(2, lines.size()) << above.Out;
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("id,uuid,recorded_at,")));
    EXPECT_TRUE(lines[1].startsWith(id + QLatin1Char(',')));

    const CliRun text = Results({QStringLiteral("list"), QStringLiteral("--since"), QStringLiteral("2000-01-01")});
    ASSERT_EQ(0, text.Code) << text.Err;
    EXPECT_EQ(3, QString::fromStdString(text.Out).count(QLatin1Char('\n'))) << text.Out;
    const CliRun none = Results({QStringLiteral("list"), QStringLiteral("--until"), QStringLiteral("2000-01-01")});
    EXPECT_EQ(1, QString::fromStdString(none.Out).count(QLatin1Char('\n'))) << "the heading alone";
}

TEST_F(ResultsCli, VerifyTellsWhetherTheFilesAreStillTheSame)
{
    ASSERT_EQ(0, Activity(Register()).Code);
    const QString first = QStringLiteral("1");
    const CliRun same = Results({QStringLiteral("verify"), first});
    EXPECT_EQ(0, same.Code) << same.Out << same.Err;
    EXPECT_EQ(2, QString::fromStdString(same.Out).count(QStringLiteral("the same file"))) << same.Out;
    EXPECT_EQ(0, QString::fromStdString(same.Out).count(QStringLiteral("DIFFERS"))) << same.Out;

    // A figure changed behind the program's back: the files are the same,
    // the activity worked out from them is not, and the audit names it.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("behind"));
        db.setDatabaseName(Register());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TRIGGER results_no_update")));
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE results SET cs137_activity = 12.5 WHERE id = 1")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("behind"));
    const CliRun figure = Results({QStringLiteral("verify"), first});
    EXPECT_EQ(1, figure.Code) << figure.Out;
    EXPECT_NE(std::string::npos, figure.Out.find("Cs-137: recorded 12.5 +/-")) << figure.Out;
    EXPECT_EQ(1, QString::fromStdString(figure.Out).count(QStringLiteral("DIFFERS"))) << figure.Out;
    const CliRun audit = Results({QStringLiteral("audit")});
    EXPECT_EQ(1, audit.Code) << audit.Out;
    EXPECT_NE(std::string::npos, audit.Out.find("record 1 (")) << audit.Out;
    EXPECT_NE(std::string::npos, audit.Out.find("CHANGED")) << audit.Out;

    QFile sample(Own("sample.dat"));
    ASSERT_TRUE(sample.open(QIODevice::Append));
    sample.write("x", 1);
    sample.close();
    ASSERT_TRUE(QFile::remove(Own("background.dat")));
    const CliRun changed = Results({QStringLiteral("verify"), first});
    EXPECT_EQ(1, changed.Code);
    EXPECT_NE(std::string::npos, changed.Out.find("sample " + Own("sample.dat").toStdString() + ": CHANGED")) << changed.Out;
    EXPECT_NE(std::string::npos, changed.Out.find("background " + Own("background.dat").toStdString() + ": missing"))
        << changed.Out;
}

// A register that cannot be reached costs the result nothing: it is
// printed as ever, the exit code is the calculation's, stderr warns, and
// the record waits in the spool.
TEST_F(ResultsCli, UnreachableRegisterWarnsAndSpools)
{
    const QString unreachable = Own("sample.dat") + QStringLiteral("/results.sqlite");  // under a file
    const CliRun none = Activity(QStringLiteral("none"));
    const CliRun away = Activity(unreachable);
    ASSERT_EQ(0, none.Code) << none.Err;
    EXPECT_EQ(0, away.Code);
    EXPECT_EQ(none.Out, away.Out);
    EXPECT_EQ("", none.Err);
    EXPECT_EQ(2, QString::fromStdString(away.Err).count(QStringLiteral("warning:"))) << away.Err;
    EXPECT_NE(std::string::npos, away.Err.find("result not recorded in " + unreachable.toStdString())) << away.Err;
    QString error;
    const auto location = ParseRegisterLocation(unreachable, &error);
    ASSERT_TRUE(location);
    const ResultSpool spool(SpoolFolderFor(ResultsDataFolder(), location->Describe()));
    EXPECT_EQ(2u, spool.Waiting().size());
    EXPECT_NE(std::string::npos, away.Err.find(spool.Folder().toStdString())) << "the warning says where it waits";
}

TEST_F(ResultsCli, WrongUsesRefused)
{
    const struct {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{"activity", "--background", "bg.dat", "s.dat", "--results", "ftp://lab/results"}, 2, "no register location"},
        {{"activity", "--background", "bg.dat", "s.dat", "--results", "postgresql://u:secret@lab/results"}, 2,
         "password"},
        {{"results"}, 2, "list, show, verify, audit"},
        {{"results", "list", "--limit", "-1"}, 2, "no count"},
        {{"results", "backup"}, 2, "needs one file"},
        {{"results", "drop"}, 2, "unknown results command"},
        {{"results", "list", "--above", "Sr-90=1"}, 2, "Cs-All, Cs-134"},
        {{"results", "list", "--above", "K-40"}, 2, "NUCLIDE=BQKG"},
        {{"results", "list", "--since", "March"}, 2, "no date"},
        {{"results", "list", "--json", "--csv"}, 2, "exclude"},
        {{"results", "show"}, 2, "name one result"},
        {{"results", "list", "--results", "none"}, 1, "no results register"},
    };
    for (const auto& c : cases) {
        const CliRun r = RunTool(c.args);
        EXPECT_EQ(c.code, r.Code) << c.args.join(' ').toStdString();
        EXPECT_NE(std::string::npos, r.Err.find(c.says)) << c.args.join(' ').toStdString() << "\n" << r.Err;
    }
    ASSERT_EQ(0, Activity(Register()).Code);
    const CliRun missing = Results({QStringLiteral("show"), QStringLiteral("99")});
    EXPECT_EQ(1, missing.Code);
    EXPECT_NE(std::string::npos, missing.Err.find("no result \"99\"")) << missing.Err;
}

// A mistyped location is a usage error, on the command line and in
// TOLVANE_RESULTS alike, and nothing is made: no file in the working
// folder, no folder, no register.
TEST_F(ResultsCli, BadLocationsAreUsageErrorsThatMakeNothing)
{
    const QString work = own.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    const QString was = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    const char* const bad[] = {"postgresql:/lab-server/results?sslmode=require", "postgres:/lab-server/results",
                               "NONE", " none", "sqlite:", "sqlite:results.sqlite", "lab/",
                               "postgresql://lab-server/results?dbname=postgres"};
    for (const char* location : bad) {
        const QString where = QString::fromLatin1(location);
        const QStringList activity{QStringLiteral("activity"), QStringLiteral("--background"), Own("background.dat"),
                                   Own("sample.dat")};
        for (const auto& [how, args] :
             {std::pair{"--results", activity + QStringList{QStringLiteral("--results"), where}},
              std::pair{"--results", QStringList{QStringLiteral("results"), QStringLiteral("list"),
                                                 QStringLiteral("--results"), where}},
              std::pair{"TOLVANE_RESULTS", activity}}) {
            if (QLatin1String(how) == QLatin1String("TOLVANE_RESULTS"))
                qputenv("TOLVANE_RESULTS", where.toUtf8());
            const CliRun r = RunTool(args);
            qunsetenv("TOLVANE_RESULTS");
            EXPECT_EQ(2, r.Code) << how << " \"" << location << "\": " << r.Err;
            EXPECT_EQ("", r.Out) << how << " \"" << location << "\"";
            EXPECT_NE(std::string::npos, r.Err.find("usage:")) << how << " \"" << location << "\": " << r.Err;
        }
    }
    // A lookup of a register that is not there makes neither it nor its folder.
    for (const char* command : {"list", "audit"}) {
        const CliRun r = RunTool({QStringLiteral("results"), QLatin1String(command), QStringLiteral("--results"),
                                  QStringLiteral("nonexist/typo.sqlite")});
        EXPECT_EQ(1, r.Code) << command;
        EXPECT_NE(std::string::npos, r.Err.find("no register at")) << command << ": " << r.Err;
    }
    EXPECT_EQ(QStringList{}, QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << "nothing made in the working folder";
    ASSERT_TRUE(QDir::setCurrent(was));
}

// An archived register (read-only file in a read-only folder, journal
// mode DELETE) is looked up and audited, and stays byte for byte as it was.
TEST_F(ResultsCli, LookupsLeaveAReadOnlyArchiveAsItWas)
{
    ASSERT_EQ(0, Activity(Register()).Code);
    const QString archive = own.filePath(QStringLiteral("archive"));
    ASSERT_TRUE(QDir().mkpath(archive));
    const QString copy = archive + QStringLiteral("/results.sqlite");
    ASSERT_EQ(0, RunTool({QStringLiteral("results"), QStringLiteral("backup"), copy, QStringLiteral("--results"),
                          Register()})
                     .Code);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("archive"));
        db.setDatabaseName(copy);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("archive"));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(archive, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString before = Sha256(copy);
    auto run = [&](QStringList args) {
        return RunTool(QStringList{QStringLiteral("results")} + args << QStringLiteral("--results") << copy);
    };
    const CliRun list = run({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(0, list.Code) << list.Err;
    EXPECT_EQ(2, JsonArray(list).size()) << list.Out;
    const CliRun page = run({QStringLiteral("list"), QStringLiteral("--limit"), QStringLiteral("1"),
                             QStringLiteral("--offset"), QStringLiteral("1"), QStringLiteral("--json")});
    EXPECT_EQ(0, page.Code) << page.Err;
    ASSERT_EQ(1, JsonArray(page).size()) << page.Out;
    EXPECT_EQ(JsonArray(list)[1], JsonArray(page)[0]) << "the second newest";
    const CliRun show = run({QStringLiteral("show"), QStringLiteral("1")});
    EXPECT_EQ(0, show.Code) << show.Err;
    const CliRun audit = run({QStringLiteral("audit")});
    EXPECT_EQ(0, audit.Code) << audit.Out << audit.Err;
    EXPECT_NE(std::string::npos, audit.Out.find("2 record(s) in the chain checked")) << audit.Out;
    // The head it ends with is taken back as it was printed.
    const QString head = QString::fromStdString(audit.Out).section(QStringLiteral("head: "), 1).trimmed();
    ASSERT_TRUE(head.startsWith(QStringLiteral("2:"))) << audit.Out;
    EXPECT_EQ(0, run({QStringLiteral("audit"), QStringLiteral("--head"), head}).Code);
    EXPECT_EQ(2, run({QStringLiteral("audit"), QStringLiteral("--head"), QStringLiteral("2")}).Code);
    EXPECT_EQ(before, Sha256(copy));
    EXPECT_EQ(QStringList{QStringLiteral("results.sqlite")},
              QDir(archive).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QFile::setPermissions(archive, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A result the register refuses is set aside and said, the others are
// recorded; one that can be neither recorded nor kept ends the command
// with its own exit code after the results are printed.
TEST_F(ResultsCli, RefusedAndLostResultsAreSaid)
{
    ASSERT_EQ(0, Results({QStringLiteral("upgrade")}).Code);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rule"));
        db.setDatabaseName(Register());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER no_blank BEFORE INSERT ON results WHEN NEW.sample_path "
                                          "LIKE '%blank%' BEGIN SELECT RAISE(ABORT, 'no blanks here'); END")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rule"));
    const CliRun refused = Activity(Register());
    EXPECT_EQ(0, refused.Code) << refused.Err;
    EXPECT_NE(std::string::npos, refused.Err.find("refused by")) << refused.Err;
    EXPECT_NE(std::string::npos, refused.Err.find("no blanks here")) << refused.Err;
    EXPECT_EQ(1, JsonArray(Results({QStringLiteral("list"), QStringLiteral("--json")})).size());

    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(Own("sample.dat")));  // the spool under a file
    const CliRun lost = Activity(Own("blank.dat") + QStringLiteral("/results.sqlite"));
    qputenv("XDG_DATA_HOME", dataHome);
    EXPECT_EQ(3, lost.Code) << lost.Err;
    EXPECT_NE(std::string::npos, lost.Out.find("Cs-137")) << "the results are printed";
    EXPECT_NE(std::string::npos, lost.Err.find("NEITHER recorded")) << lost.Err;
}

// Without --results the register is TOLVANE_RESULTS, else results.sqlite
// in the data folder; --results wins over both.
TEST_F(ResultsCli, RegisterChosenByOptionThenEnvironmentThenDataFolder)
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QString home = own.filePath(QStringLiteral("home"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    const QString fromEnvironment = own.filePath(QStringLiteral("env.sqlite"));
    auto run = [&](const QStringList& more) {
        return RunTool(QStringList{QStringLiteral("activity"), QStringLiteral("--background"), Own("background.dat"),
                                   Own("sample.dat")} +
                       more);
    };
    EXPECT_EQ(0, run({}).Code);
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/tolvane/results.sqlite")));
    qputenv("TOLVANE_RESULTS", QFile::encodeName(QStringLiteral("sqlite://") + fromEnvironment));
    EXPECT_EQ(0, run({}).Code);
    EXPECT_TRUE(QFileInfo::exists(fromEnvironment));
    EXPECT_EQ(0, run({QStringLiteral("--results"), Register()}).Code);
    EXPECT_TRUE(QFileInfo::exists(Register()));
    qunsetenv("TOLVANE_RESULTS");
    qputenv("XDG_DATA_HOME", dataHome);
    const CliRun listed = Results({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(1, JsonArray(listed).size()) << "one record in each register";
}

}  // namespace

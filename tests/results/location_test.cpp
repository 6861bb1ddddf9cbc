#include "results/register_location.h"
#include "results/result_spool.h"
#include "results/example_record.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(RegisterLocation, ReadsWhatLabsWrite)
{
    using K = RegisterLocation::Kind;
    const struct {
        const char* text;
        bool ok;
        K kind;
        const char* where;  // Describe(), or the path
        const char* options;
    } cases[] = {
        {"none", true, K::None, "none", ""},
        {"postgresql://lab-server/results", true, K::Postgres, "postgresql://lab-server/results", "connect_timeout=5"},
        {"postgres://tolvane@lab-server:5433/results?sslmode=verify-full&connect_timeout=2", true, K::Postgres,
         "postgresql://tolvane@lab-server:5433/results", "sslmode=verify-full;connect_timeout=2"},
        {"postgresql:///results?host=/run/postgresql&user=lab", true, K::Postgres,
         "postgresql://lab@/results?host=/run/postgresql", "connect_timeout=5"},
        {"sqlite:///srv/lab/results.sqlite", true, K::Sqlite, "/srv/lab/results.sqlite", ""},
        {"/srv/lab/../lab/results.sqlite", true, K::Sqlite, "/srv/lab/results.sqlite", ""},
        {"postgresql://lab:secret@lab-server/results", false, K::None, "", ""},
        {"postgresql://lab-server/results?password=secret", false, K::None, "", ""},
        {"postgresql://lab-server/", false, K::None, "", ""},
        {"postgresql://lab-server/results?sslmode=require%20host%3Devil", false, K::None, "", ""},
        {"postgresql://lab-server/results?port=99999", false, K::None, "", ""},
        {"sqlite://relative.sqlite", false, K::None, "", ""},
        {"mysql://lab/results", false, K::None, "", ""},
        {"", false, K::None, "", ""},
    };
    for (const auto& c : cases) {
        QString error;
        const auto l = ParseRegisterLocation(QString::fromUtf8(c.text), &error);
        ASSERT_EQ(c.ok, l.has_value()) << c.text << ": " << error.toStdString();
        if (!l) {
            EXPECT_FALSE(error.isEmpty()) << c.text;
            if (QByteArray(c.text).contains("secret")) {
                EXPECT_TRUE(error.contains(QStringLiteral("pgpass"))) << error.toStdString();
            }
            continue;
        }
        EXPECT_EQ(c.kind, l->Type) << c.text;
        EXPECT_EQ(QString::fromUtf8(c.where), l->Describe()) << c.text;
        EXPECT_EQ(QString::fromUtf8(c.options), l->ConnectOptions.join(QLatin1Char(';'))) << c.text;
    }
    // A plain relative path is taken from the folder the program runs in.
    QString error;
    const auto relative = ParseRegisterLocation(QStringLiteral("lab/results.sqlite"), &error);
    ASSERT_TRUE(relative);
    EXPECT_EQ(QDir::current().absoluteFilePath(QStringLiteral("lab/results.sqlite")), relative->SqlitePath);
}

TEST(ResultSpool, KeepsRecordsWholeInTheirOrderAndSetsOddFilesAside)
{
    QTemporaryDir dir;
    const ResultSpool spool(SpoolFolderFor(dir.path(), QStringLiteral("postgresql://lab/results")));
    EXPECT_NE(spool.Folder(), SpoolFolderFor(dir.path(), QStringLiteral("/other/results.sqlite")))
        << "each register has a spool of its own";
    EXPECT_TRUE(spool.Empty());
    std::vector<ResultRecord> kept;
    for (int i = 0; i < 3; ++i) {
        ResultRecord r = ExampleRecord(QStringLiteral("S-%1").arg(i), i);
        StampRecord(r, ResultOrigin::Monitoring);
        QString error;
        ASSERT_TRUE(ResultSpool(spool.Folder()).Keep(r, &error)) << error.toStdString();
        kept.push_back(r);
    }
    // A file that is no record, and a save's leftover that is no spool file.
    QFile odd(spool.Folder() + QStringLiteral("/00000000T000000000-000000-odd.json"));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.write("{\"uuid\": ");
    odd.close();
    QFile leftover(spool.Folder() + QStringLiteral("/x.json.AbCdEf"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    const std::vector<SpooledRecord> waiting = spool.Waiting();
    ASSERT_EQ(4u, waiting.size());
    EXPECT_FALSE(waiting[0].Record) << "the odd file sorts first and is no record";
    for (size_t i = 0; i < kept.size(); ++i) {
        ASSERT_TRUE(waiting[i + 1].Record);
        EXPECT_EQ(kept[i], *waiting[i + 1].Record) << i;
    }
    spool.SetAside(waiting[0].File);
    EXPECT_TRUE(QFile::exists(waiting[0].File + QStringLiteral(".bad")));
    EXPECT_EQ(3u, spool.Waiting().size());
}

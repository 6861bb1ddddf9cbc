#include "results/register_location.h"
#include "results/result_spool.h"
#include "results/example_record.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// What a location gets unless it gives its own: a dead connection is given
// up within a minute, not when the kernel gives up.
#define KEEPALIVES ";keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3;tcp_user_timeout=30000"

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
        {"postgresql://lab-server/results", true, K::Postgres, "postgresql://lab-server/results", "connect_timeout=5" KEEPALIVES},
        {"postgres://tolvane@lab-server:5433/results?sslmode=verify-full&connect_timeout=2", true, K::Postgres,
         "postgresql://tolvane@lab-server:5433/results", "sslmode=verify-full;connect_timeout=2" KEEPALIVES},
        {"postgresql:///results?host=/run/postgresql&user=lab", true, K::Postgres,
         "postgresql://lab@/results?host=/run/postgresql", "connect_timeout=5" KEEPALIVES},
        {"sqlite:///srv/lab/results.sqlite", true, K::Sqlite, "/srv/lab/results.sqlite", ""},
        {"/srv/lab/../lab/results.sqlite", true, K::Sqlite, "/srv/lab/results.sqlite", ""},
        {"postgresql://lab:secret@lab-server/results", false, K::None, "", ""},
        {"postgresql://lab-server/results?password=secret", false, K::None, "", ""},
        {"postgresql://lab-server/", false, K::None, "", ""},
        {"postgresql://lab-server/results?sslmode=require%20host%3Devil", false, K::None, "", ""},
        {"postgresql://lab-server/results?port=99999", false, K::None, "", ""},
        {"postgresql://lab-server/results?dbname=results", true, K::Postgres, "postgresql://lab-server/results",
         "connect_timeout=5" KEEPALIVES},
        {"sqlite://relative.sqlite", false, K::None, "", ""},
        {"mysql://lab/results", false, K::None, "", ""},
        {"", false, K::None, "", ""},
        // Mistyped locations, each of which once became a file in the
        // working folder, and a dbname that sends the records elsewhere.
        {"postgresql:/lab-server/results?sslmode=require", false, K::None, "", ""},
        {"postgres:/lab-server/results", false, K::None, "", ""},
        {"postgresql:lab-server", false, K::None, "", ""},
        {"NONE", false, K::None, "", ""},
        {" none", false, K::None, "", ""},
        {"none ", false, K::None, "", ""},
        {"sqlite:", false, K::None, "", ""},
        {"sqlite:/srv/results.sqlite", false, K::None, "", ""},
        {"file:results.sqlite", false, K::None, "", ""},
        {"C:results.sqlite", false, K::None, "", ""},
        {"results\x1b[2J.sqlite", false, K::None, "", ""},
        {"lab/", false, K::None, "", ""},
        {"postgresql://lab-server/results?dbname=postgres", false, K::None, "", ""},
    };
    for (const auto& c : cases) {
        QString error;
        const auto l = ParseRegisterLocation(QString::fromUtf8(c.text).replace(QStringLiteral("\\x1b"), QChar(0x1b)),
                                             &error);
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
    // A truncated file, and a save's leftover that is no spool file.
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
    EXPECT_TRUE(waiting[0].Problem.contains(QStringLiteral("JSON"))) << waiting[0].Problem.toStdString();
    for (size_t i = 0; i < kept.size(); ++i) {
        ASSERT_TRUE(waiting[i + 1].Record);
        EXPECT_EQ(kept[i], *waiting[i + 1].Record) << i;
    }
    const QString aside = spool.SetAside(waiting[0].File, waiting[0].Problem);
    EXPECT_EQ(waiting[0].File + QStringLiteral(".bad"), aside);
    EXPECT_TRUE(QFile::exists(aside + QStringLiteral(".why"))) << "the reason stays beside it";
    EXPECT_EQ(3u, spool.Waiting().size());
}

// A spool file whose fields are not of their type is damaged: it is
// reported, never read as a 0, a "yes" or an empty text.
TEST(ResultSpool, WrongTypedFieldsAreDamageNeverCoerced)
{
    ResultRecord r = ExampleRecord(QStringLiteral("S-1"));
    StampRecord(r, ResultOrigin::Cli);
    const QByteArray good = SpoolText(r);
    ASSERT_TRUE(RecordFromSpoolText(good));
    const struct {
        const char* field;
        const char* value;  // as JSON
    } cases[] = {
        {"channels", "\"2048\""},   {"channels", "2048.5"},         {"calibrated", "\"yes\""},
        {"calibrated", "1"},          {"sample_id", "42"},            {"cs137_activity", "\"9.05\""},
        {"cs137_activity", "null"},   {"k40_detection_limit", "true"}, {"recorded_at", "\"yesterday\""},
    };
    for (const auto& c : cases) {
        QJsonObject o = QJsonDocument::fromJson(good).object();
        ASSERT_TRUE(o.contains(QLatin1String(c.field))) << c.field;
        o[QLatin1String(c.field)] = QJsonDocument::fromJson(QByteArray("[") + c.value + "]").array().at(0);
        QString why;
        EXPECT_FALSE(RecordFromSpoolText(QJsonDocument(o).toJson(), &why)) << c.field << "=" << c.value;
        EXPECT_FALSE(why.isEmpty()) << c.field << "=" << c.value;
    }
    QJsonObject missing = QJsonDocument::fromJson(good).object();
    missing.remove(QStringLiteral("sample_sha256"));
    QString why;
    EXPECT_FALSE(RecordFromSpoolText(QJsonDocument(missing).toJson(), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("sample_sha256"))) << why.toStdString();
}

// The acquisition time keeps the header's local time and says which
// offset from UTC it had, so a summer time is not taken for a winter one.
TEST(ResultRecord, AcquisitionTimeCarriesItsOffset)
{
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    if (!berlin.isValid())
        GTEST_SKIP() << "no time zone data (Debian package tzdata)";
    const struct {
        std::array<int, 6> time;
        const char* text;
    } cases[] = {
        {{2026, 3, 7, 9, 5, 41}, "2026-03-07T09:05:41+01:00"},
        {{2026, 7, 7, 9, 5, 41}, "2026-07-07T09:05:41+02:00"},
        {{2026, 2, 31, 9, 5, 41}, "2026-02-31T09:05:41"},  // no such day: as the header states it
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, AcquisitionTimeText(c.time, berlin).toStdString()) << c.text;
    EXPECT_EQ("2026-03-07T09:05:41+00:00", AcquisitionTimeText({2026, 3, 7, 9, 5, 41}, QTimeZone::utc()).toStdString());
}

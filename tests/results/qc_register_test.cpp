#include "results/qc_register.h"
#include "results/register_fixture.h"

#include <QUuid>
#include <gtest/gtest.h>

// The checks' table on SQLite and on PostgreSQL: appended in a chain, read
// back as written, changes refused by the database, and a change made
// behind the program's back named by the chain.

namespace {

class QcRegisterCase : public RegisterCase {
protected:
    RegisterLocation Fresh(const QString& name)
    {
        RegisterLocation l = location;
        if (GetParam() == Backend::Sqlite) {
            l.SqlitePath = dir.filePath(name + QStringLiteral(".sqlite"));
            return l;
        }
        RegisterLocation admin = location;
        admin.Database = QStringLiteral("postgres");
        l.Database = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
        EXPECT_EQ("", ::RawSql(admin, {QStringLiteral("CREATE DATABASE %1").arg(l.Database)}).toStdString());
        ResultsRegister owner(l);
        EXPECT_TRUE(owner.Upgrade()) << owner.Error().toStdString();
        return l;
    }
    static QcCheck Check(int i)
    {
        QcCheck c;
        c.RecordedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0).addSecs(60 * i), QTimeZone::utc());
        c.Operator = QStringLiteral("lab");
        c.SamplePath = QStringLiteral("/data/check-%1.dat").arg(i);
        c.RealSeconds = 600;
        c.Centroid = 661.25 + 0.1 * i;
        c.CentroidU = 0.21;
        c.Fwhm = 50.1;
        c.FwhmU = 0.4;
        c.Rate = 24.93 + i / 3.0;  // not short in decimals
        c.RateU = 0.25;
        return c;
    }
};

}  // namespace

TEST_P(QcRegisterCase, AppendsInAChainAndNamesAChange)
{
    const RegisterLocation l = Fresh(QStringLiteral("qc"));
    std::vector<QcCheck> added;
    {
        QcRegister reg(l);
        for (int i = 0; i < 3; ++i) {
            added.push_back(Check(i));
            ASSERT_TRUE(reg.Add(added.back())) << reg.Error().toStdString();
            EXPECT_EQ(added.back().Sequence, i + 1);
        }
    }
    QcRegister reader(l);
    const auto listed = reader.List();
    ASSERT_TRUE(listed) << reader.Error().toStdString();
    ASSERT_EQ(listed->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ((*listed)[i], added[i]) << i;
    EXPECT_EQ("", QcChainProblem(*listed).toStdString());

    const QString table = GetParam() == Backend::Sqlite ? QStringLiteral("qc_checks") : QStringLiteral("tolvane.qc_checks");
    EXPECT_NE("", ::RawSql(l, {QStringLiteral("UPDATE %1 SET centroid = 661.7 WHERE sequence = 2").arg(table)}).toStdString())
        << "the database refuses a change";
    EXPECT_NE("", ::RawSql(l, {QStringLiteral("DELETE FROM %1 WHERE sequence = 3").arg(table)}).toStdString());
    const QStringList unguarded =
        GetParam() == Backend::Sqlite
            ? QStringList{QStringLiteral("DROP TRIGGER qc_checks_no_update")}
            : QStringList{QStringLiteral("ALTER TABLE tolvane.qc_checks DISABLE TRIGGER USER")};
    ASSERT_EQ("", ::RawSql(l, unguarded + QStringList{QStringLiteral("UPDATE %1 SET centroid = 661.7 WHERE sequence = 2")
                                                         .arg(table)})
                      .toStdString());
    const auto changed = QcRegister(l).List();
    ASSERT_TRUE(changed);
    EXPECT_EQ("check 2 CHANGED since it was recorded", QcChainProblem(*changed).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Backends, QcRegisterCase, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

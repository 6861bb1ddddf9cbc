#pragma once

// The register of one test, new for each, on the back end of the test's
// parameter: an SQLite file in a temporary folder, or a new database on
// the tests' PostgreSQL server. The data folder (and so the spool) is a
// temporary folder too.

#include "results/example_record.h"
#include "results/result_recorder.h"
#include "results/test_postgres.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

enum class Backend { Sqlite, Postgres };

// Statements run on a register past the program (on PostgreSQL in the
// register's schema); the first failure in words, empty when all ran.
inline QString RawSql(const RegisterLocation& l, const QStringList& statements, const QString& user = {})
{
    static int count = 0;
    const QString name = QStringLiteral("raw-%1").arg(++count);
    QString failure;
    {
        const bool sqlite = l.Type == RegisterLocation::Kind::Sqlite;
        QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        db.setDatabaseName(sqlite ? l.SqlitePath : l.Database);
        db.setHostName(l.Host);
        db.setUserName(user.isEmpty() ? l.User : user);
        if (!sqlite)
            db.setConnectOptions(QStringLiteral("options='-c search_path=tolvane,public'"));
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            for (const QString& statement : statements)
                if (!q.exec(statement)) {
                    failure = statement + QStringLiteral(": ") + q.lastError().text();
                    break;
                }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return failure;
}

inline std::string FileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// One register, new for each test, on the back end of the parameter; the
// data folder (with its spool) is a temporary folder.
class RegisterCase : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        if (GetParam() == Backend::Sqlite) {
            location.Type = RegisterLocation::Kind::Sqlite;
            location.SqlitePath = dir.filePath(QStringLiteral("results.sqlite"));
            return;
        }
        QString why;
        const QString server = SharedServerFolder(&why);
        ASSERT_FALSE(server.isEmpty()) << "no PostgreSQL server for the tests: " << why.toStdString();
        const auto made = NewDatabase(server, &why);
        ASSERT_TRUE(made) << why.toStdString();
        location = *made;
        // As a lab does: the register's owner makes it once; stations only
        // record into it.
        ResultsRegister owner(location);
        ASSERT_TRUE(owner.Upgrade()) << owner.Error().toStdString();
    }

    QString DataFolder() const { return dir.filePath(QStringLiteral("data")); }

    // A record made now, as a program makes it.
    static ResultRecord Made(const QString& sampleId, int n = 0)
    {
        ResultRecord r = ExampleRecord(sampleId, n);
        StampRecord(r, ResultOrigin::Cli);
        return r;
    }

    // Statements run on the register past the program, as a person at the
    // database's own prompt runs them (as its owner); the first failure is
    // returned, empty when all ran.
    QString RawSql(const QStringList& statements) const { return ::RawSql(location, statements); }

    QTemporaryDir dir;
    RegisterLocation location;
};

inline std::string BackendName(const testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}


#pragma once

// The register of one test, new for each, on the back end of the test's
// parameter: an SQLite file in a temporary folder, or a new database on
// the tests' PostgreSQL server. The data folder (and so the spool) is a
// temporary folder too.

#include "results/example_record.h"
#include "results/result_recorder.h"
#include "results/test_postgres.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

enum class Backend { Sqlite, Postgres };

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
    }

    QString DataFolder() const { return dir.filePath(QStringLiteral("data")); }

    // A record made now, as a program makes it.
    static ResultRecord Made(const QString& sampleId, int n = 0)
    {
        ResultRecord r = ExampleRecord(sampleId, n);
        StampRecord(r, ResultOrigin::Cli);
        return r;
    }

    QTemporaryDir dir;
    RegisterLocation location;
};

inline std::string BackendName(const testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}


#pragma once

// The PostgreSQL server of the register's tests: the cluster the test run
// started (its folder named in TOLVANE_PG_CLUSTER_INFO), or, when a test
// program runs on its own, one it starts itself and removes at its end.
// A server that cannot be had fails the test; it is never skipped.

#include "results/register_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>

class TestCluster {
public:
    // Makes the cluster in `dir` (when needed) and starts it.
    static bool Start(const QString& dir, QString* log) { return Run(QStringLiteral("start"), dir, log); }
    static bool Stop(const QString& dir, QString* log) { return Run(QStringLiteral("stop"), dir, log); }
    static bool Destroy(const QString& dir, QString* log) { return Run(QStringLiteral("destroy"), dir, log); }

    static QString NewFolder()
    {
        char pattern[] = "/tmp/tolvane-pg-XXXXXX";
        return ::mkdtemp(pattern) ? QString::fromLocal8Bit(pattern) : QString();
    }

private:
    static bool Run(const QString& what, const QString& dir, QString* log)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(TOLVANE_PG_CLUSTER_SCRIPT), what, dir});
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        *log = QString::fromLocal8Bit(p.readAll());
        return ok;
    }
};

// The socket folder of the shared server; empty, with the reason, when
// there is none.
inline QString SharedServerFolder(QString* why)
{
    QFile info(QStringLiteral(TOLVANE_PG_CLUSTER_INFO));
    if (info.open(QIODevice::ReadOnly)) {
        const QString dir = QString::fromLocal8Bit(info.readAll()).trimmed();
        if (QFileInfo::exists(dir + QStringLiteral("/.s.PGSQL.5432")))
            return dir;
    }
    // Run on its own: a cluster of this program's, removed at its end.
    static QString own;
    static QString ownLog;
    static bool tried = false;
    if (!tried) {
        tried = true;
        own = TestCluster::NewFolder();
        if (own.isEmpty() || !TestCluster::Start(own, &ownLog)) {
            own.clear();
        } else {
            static struct Remove {
                ~Remove()
                {
                    QString log;
                    TestCluster::Destroy(own, &log);
                }
            } remove;
        }
    }
    *why = ownLog;
    return own;
}

// A new, empty database on the server in `socketFolder`, as a register
// location; nothing, with the reason, when it cannot be made.
inline std::optional<RegisterLocation> NewDatabase(const QString& socketFolder, QString* why)
{
    const QString name = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
    const QString connection = QStringLiteral("admin-") + name;
    bool made = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(socketFolder);
        db.setUserName(QStringLiteral("tolvane"));
        db.setDatabaseName(QStringLiteral("postgres"));
        if (db.open()) {
            QSqlQuery q(db);
            made = q.exec(QStringLiteral("CREATE DATABASE %1").arg(name));
            if (!made)
                *why = q.lastError().text();
        } else {
            *why = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!made)
        return std::nullopt;
    RegisterLocation l;
    l.Type = RegisterLocation::Kind::Postgres;
    l.Host = socketFolder;
    l.Database = name;
    l.User = QStringLiteral("tolvane");
    l.ConnectOptions << QStringLiteral("connect_timeout=5");
    return l;
}

// The location as --results takes it.
inline QString LocationText(const RegisterLocation& l)
{
    if (l.Type == RegisterLocation::Kind::Sqlite)
        return l.SqlitePath;
    return QStringLiteral("postgresql:///%1?host=%2&user=%3").arg(l.Database, l.Host, l.User);
}

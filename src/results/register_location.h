#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QSqlDatabase;

// Where results are kept: an SQLite file (the default, in the user's data
// folder), a lab's PostgreSQL server, or nowhere.
struct RegisterLocation {
    enum class Kind { None, Sqlite, Postgres };
    Kind Type = Kind::None;
    QString SqlitePath;        // Sqlite: the database file
    QString Host;              // Postgres: a host name, or the folder of a unix socket; empty for libpq's default
    int Port = -1;             // -1 for libpq's default
    QString Database;
    QString User;              // empty for libpq's default
    QStringList ConnectOptions;  // "key=value" for libpq (sslmode, connect_timeout, ...)
    // Sqlite: the folder may be made when it is not there (only the data
    // folder of the default register; a folder named by the user that is
    // not there is taken for a typo).
    bool MakeFolder = false;

    // How the location is named in messages, and the key of its spool.
    QString Describe() const;
    // A server's host, port, database, user and libpq options onto `db`.
    void ApplyServerTo(QSqlDatabase& db) const;
};

// The text of --results and TOLVANE_RESULTS:
//   none                                 no register
//   postgresql://[user@]host[:port]/dbname[?sslmode=require&...]
//                                        (also postgres://; the host may be
//                                        left out, or given as ?host=/socket/dir)
//   sqlite:///path/to/results.sqlite     an SQLite file
//   /path/to/results.sqlite              the same, as a plain path (one
//                                        without a "word:" in front)
// Anything else ("NONE", " none", "sqlite:", "postgresql:/host/db") is no
// location, and a dbname= that contradicts the path is refused.
// A password is never taken here: libpq reads it from ~/.pgpass or
// PGPASSWORD. Nothing with a message in `error` when the text is no
// location.
std::optional<RegisterLocation> ParseRegisterLocation(const QString& text, QString* error);

// The data folder of the programs: QStandardPaths::AppDataLocation of the
// application "tolvane", ~/.local/share/tolvane (under $XDG_DATA_HOME when
// that is set), for the window and the CLI alike.
QString ResultsDataFolder();

// The register in force: --results when given, else TOLVANE_RESULTS when
// set, else results.sqlite in the data folder.
std::optional<RegisterLocation> ChooseRegisterLocation(const std::optional<QString>& option, QString* error);

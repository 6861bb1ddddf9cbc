#include "results/register_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <array>

namespace {

// libpq waits for an unreachable server as long as the network lets it;
// a result waits in the spool instead after this many seconds.
// A register that stops answering must not hold a recorder for as long as
// the kernel keeps a dead TCP connection (a quarter of an hour and more):
// libpq gives up on connecting after connect_timeout, and on a connection
// whose server went silent after tcp_user_timeout (unacknowledged data,
// ms) or the keepalives (idle, interval, count in s). Each stands unless
// the location gives its own.
constexpr std::array<std::pair<const char*, const char*>, 6> DefaultConnectOptions{{
    {"connect_timeout", "5"},
    {"keepalives", "1"},
    {"keepalives_idle", "30"},
    {"keepalives_interval", "10"},
    {"keepalives_count", "3"},
    {"tcp_user_timeout", "30000"},
}};

std::optional<RegisterLocation> Refuse(QString* error, const QString& why)
{
    *error = why;
    return std::nullopt;
}

std::optional<RegisterLocation> ParsePostgres(const QString& text, QString* error)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return Refuse(error, QStringLiteral("\"%1\" is no PostgreSQL address (%2)").arg(text, url.errorString()));
    if (!url.password().isEmpty())
        return Refuse(error, QStringLiteral("a password is not taken on the command line or in TOLVANE_RESULTS; "
                                            "give it in ~/.pgpass or PGPASSWORD"));
    RegisterLocation l;
    l.Type = RegisterLocation::Kind::Postgres;
    l.Host = url.host();
    l.Port = url.port(-1);
    l.User = url.userName();
    l.Database = url.path().mid(1);
    if (l.Database.isEmpty() || l.Database.contains(QLatin1Char('/')))
        return Refuse(error, QStringLiteral("\"%1\" names no database: postgresql://host/dbname").arg(text));
    // Options reach libpq as "key=value" words, so a value must be one word.
    static const QRegularExpression key(QStringLiteral("^[a-z_]+$"));
    static const QRegularExpression value(QStringLiteral("^[^\\s'\"\\\\;]+$"));
    QStringList given;
    for (const auto& [k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (!key.match(k).hasMatch() || !value.match(v).hasMatch())
            return Refuse(error, QStringLiteral("\"%1=%2\" is no connection option").arg(k, v));
        if (k == QLatin1String("password"))
            return Refuse(error, QStringLiteral("a password is not taken on the command line or in TOLVANE_RESULTS; "
                                                "give it in ~/.pgpass or PGPASSWORD"));
        if (k == QLatin1String("host")) {
            l.Host = v;
        } else if (k == QLatin1String("port")) {
            bool ok = false;
            l.Port = v.toInt(&ok);
            if (!ok || l.Port <= 0 || l.Port > 65535)
                return Refuse(error, QStringLiteral("\"%1\" is no port").arg(v));
        } else if (k == QLatin1String("user")) {
            l.User = v;
        } else if (k == QLatin1String("dbname")) {
            // The path names the database; a dbname that says otherwise
            // would send lookups and records somewhere the text does not show.
            if (v != l.Database)
                return Refuse(error, QStringLiteral("\"%1\": dbname=%2 contradicts the database in the path (%3)")
                                         .arg(text, v, l.Database));
        } else {
            given << k;
            l.ConnectOptions << k + QLatin1Char('=') + v;
        }
    }
    for (const auto& [k, v] : DefaultConnectOptions)
        if (!given.contains(QLatin1String(k)))
            l.ConnectOptions << QLatin1String(k) + QLatin1Char('=') + QLatin1String(v);
    return l;
}

}  // namespace

QString RegisterLocation::Describe() const
{
    switch (Type) {
    case Kind::None: return QStringLiteral("none");
    case Kind::Sqlite: return SqlitePath;
    case Kind::Postgres: {
        QString where = QStringLiteral("postgresql://");
        if (!User.isEmpty())
            where += User + QLatin1Char('@');
        if (!Host.startsWith(QLatin1Char('/')))
            where += Host;
        if (Port > 0)
            where += QLatin1Char(':') + QString::number(Port);
        where += QLatin1Char('/') + Database;
        if (Host.startsWith(QLatin1Char('/')))
            where += QStringLiteral("?host=") + Host;
        return where;
    }
    }
    return {};
}

std::optional<RegisterLocation> ParseRegisterLocation(const QString& text, QString* error)
{
    const QString forms = QStringLiteral("give none, postgresql://host/dbname, sqlite:///path or a file path");
    if (text.isEmpty())
        return Refuse(error, QStringLiteral("no register named: ") + forms);
    if (text == QLatin1String("none"))
        return RegisterLocation{};
    if (text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://")))
        return ParsePostgres(text, error);
    // Anything else that looks like a word of its own (a scheme with one
    // slash, "sqlite:", "NONE", " none", a control character) is a
    // mistyped location, not a file to be made in the working folder.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    QString path = text;
    if (text.startsWith(QLatin1String("sqlite:///"))) {
        path = text.mid(int(qstrlen("sqlite://")));
    } else if (scheme.match(text).hasMatch()) {
        return Refuse(error, QStringLiteral("\"%1\" is no register location: %2").arg(text, forms));
    }
    if (text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 || path.trimmed() != path ||
        path.trimmed().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return Refuse(error, QStringLiteral("\"%1\" is no register location (\"none\" is written exactly so, and "
                                            "a path neither starts nor ends with a space): %2")
                                 .arg(text, forms));
    for (const QChar c : path)
        if (c.category() == QChar::Other_Control)
            return Refuse(error, QStringLiteral("a register location holds no control character: %1").arg(forms));
    if (path.endsWith(QLatin1Char('/')) || QFileInfo(path).fileName() == QLatin1String(".") ||
        QFileInfo(path).fileName() == QLatin1String(".."))
        return Refuse(error, QStringLiteral("\"%1\" names a folder, not a register file").arg(text));
    RegisterLocation l;
    l.Type = RegisterLocation::Kind::Sqlite;
    l.SqlitePath = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    return l;
}

QString ResultsDataFolder()
{
    // What AppDataLocation gives the application "tolvane" without an
    // organisation, whatever name the running program has.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tolvane");
}

std::optional<RegisterLocation> ChooseRegisterLocation(const std::optional<QString>& option, QString* error)
{
    if (option)
        return ParseRegisterLocation(*option, error);
    if (qEnvironmentVariableIsSet("TOLVANE_RESULTS")) {
        const auto l = ParseRegisterLocation(qEnvironmentVariable("TOLVANE_RESULTS"), error);
        if (!l)
            *error = QStringLiteral("TOLVANE_RESULTS: ") + *error;
        return l;
    }
    RegisterLocation l;
    l.Type = RegisterLocation::Kind::Sqlite;
    l.SqlitePath = ResultsDataFolder() + QStringLiteral("/results.sqlite");
    l.MakeFolder = true;
    return l;
}

void RegisterLocation::ApplyServerTo(QSqlDatabase& db) const
{
    db.setHostName(Host);
    db.setPort(Port);
    db.setDatabaseName(Database);
    db.setUserName(User);
    db.setConnectOptions(ConnectOptions.join(QLatin1Char(';')));
}

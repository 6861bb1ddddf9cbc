/*
 * Turns a StationState into indented JSON and back, and saves it whole through SaveAtomically.
 * Times travel as UTC text with milliseconds, and an invalid time as null. Each alarm becomes an
 * object with its row's name, its limit, whether it is raised, its recent flags and its clean
 * count. Reading refuses a text whose "state" is not 1, and any alarm whose nuclide names no row
 * or whose limit is not a number; every other missing field falls back to its default.
 */
#include "cli/station_state.h"

#include "files/atomic_save.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <cerrno>
#include <cstring>
#include <ostream>

namespace {

// An invalid time is written as null rather than as an empty string, so TimeOf reads it back as
// invalid.
QJsonValue TimeValue(const QDateTime& t)
{
    return t.isValid() ? QJsonValue(t.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

// Null, a number, a missing key or a string that does not parse all give an invalid time; a parsed
// time is returned in UTC, as it was written.
QDateTime TimeOf(const QJsonValue& v)
{
    if (!v.isString())
        return {};
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC() : QDateTime();
}

}  // namespace

QByteArray StationStateText(const StationState& s)
{
    QJsonArray alarms;
    for (const auto& [limit, row] : s.Alarms) {
        QJsonArray recent;
        for (bool r : row.Recent)
            recent.append(r);
        // The row goes out by its name from ActivityRowNames, and StationStateFromText looks it up
        // again with ActivityRowNamed, so the file does not depend on the rows' numbering.
        alarms.append(QJsonObject{{QStringLiteral("nuclide"), QLatin1String(ActivityRowNames[size_t(limit.Row)])},
                                  {QStringLiteral("limit"), limit.BqKg},
                                  {QStringLiteral("raised"), row.Raised},
                                  {QStringLiteral("recent"), recent},
                                  {QStringLiteral("clean"), row.Clean}});
    }
    // The "state" value of 1 marks the format, and StationStateFromText refuses a text without it.
    const QJsonObject o{{QStringLiteral("state"), 1},
                        {QStringLiteral("under_way_start"), TimeValue(s.UnderWayStart)},
                        {QStringLiteral("under_way_file"), s.UnderWayFile},
                        {QStringLiteral("last_end"), TimeValue(s.LastEnd)},
                        {QStringLiteral("alive_at"), TimeValue(s.AliveAt)},
                        {QStringLiteral("stopped_at"), TimeValue(s.StoppedAt)},
                        {QStringLiteral("alarms"), alarms}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<StationState> StationStateFromText(const QByteArray& text, QString* why)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
    // A missing or non-numeric "state" reads as 0 here, so it is refused like a wrong one.
    if (parse.error != QJsonParseError::NoError || !doc.isObject() ||
        doc.object().value(QLatin1String("state")).toInt() != 1) {
        *why = QStringLiteral("not a station state this program wrote");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    StationState s;
    s.UnderWayStart = TimeOf(o.value(QLatin1String("under_way_start")));
    s.UnderWayFile = o.value(QLatin1String("under_way_file")).toString();
    s.LastEnd = TimeOf(o.value(QLatin1String("last_end")));
    s.AliveAt = TimeOf(o.value(QLatin1String("alive_at")));
    s.StoppedAt = TimeOf(o.value(QLatin1String("stopped_at")));
    // A missing "alarms" key gives an empty array and so no alarms; the alarms keep the order they
    // were written in.
    for (const QJsonValue& v : o.value(QLatin1String("alarms")).toArray()) {
        const QJsonObject a = v.toObject();
        const std::optional<int> row = ActivityRowNamed(a.value(QLatin1String("nuclide")).toString());
        if (!row || !a.value(QLatin1String("limit")).isDouble()) {
            *why = QStringLiteral("an alarm of the station state names no row and limit");
            return std::nullopt;
        }
        RowAlarmState r;
        // A missing "raised" reads as false, a missing "clean" as 0, and any entry of "recent"
        // that is not a boolean as false.
        r.Raised = a.value(QLatin1String("raised")).toBool();
        for (const QJsonValue& recent : a.value(QLatin1String("recent")).toArray())
            r.Recent.push_back(recent.toBool());
        r.Clean = a.value(QLatin1String("clean")).toInt();
        s.Alarms.emplace_back(ActivityLimit{*row, a.value(QLatin1String("limit")).toDouble()}, r);
    }
    return s;
}

bool SaveStationState(const QString& path, const StationState& state, QString* error)
{
    const QByteArray text = StationStateText(state);
    // errno is cleared first so that a failure which sets none is reported as "write failed"
    // rather than with a stale error.
    errno = 0;
    if (SaveAtomically(path, [&](std::ostream& out) { return bool(out.write(text.constData(), text.size())); }))
        return true;
    *error = QStringLiteral("%1: the station's state could not be written (%2)")
                 .arg(path, QString::fromLocal8Bit(errno ? std::strerror(errno) : "write failed"));
    return false;
}

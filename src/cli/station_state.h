#pragma once

#include "activity/alarm_rule.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

// What a monitoring station keeps in its state folder so that, started
// again after a crash or a reboot, it knows what was going on: the
// interval under way, the last one's end, when it last knew itself alive,
// and its alarms as they stood. Written whole or not at all.

struct StationState {
    QDateTime UnderWayStart;  // of the interval under way; invalid between intervals
    QString UnderWayFile;     // the spectrum it was to be saved as
    QDateTime LastEnd;        // of the last interval counted
    QDateTime AliveAt;        // the last time the station wrote its state while counting
    QDateTime StoppedAt;      // set by a stop it was asked for; invalid while it runs
    std::vector<std::pair<ActivityLimit, RowAlarmState>> Alarms;
    bool operator==(const StationState&) const = default;
};

inline constexpr const char* StationStateFileName = "station-state.json";

QByteArray StationStateText(const StationState& state);
// Nothing, with why, for a text that is no station state.
std::optional<StationState> StationStateFromText(const QByteArray& text, QString* why);
// Through a temporary file beside it; false, with why, when it could not be written.
bool SaveStationState(const QString& path, const StationState& state, QString* error);

#pragma once

#include <QDateTime>

// Where the program takes "now" from: the date and time stamps of a run,
// the analyser's clock setting and the status field's date. Tests inject a
// fixed clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

// The local date and time as the status field shows them: year first, "/"
// between the date's parts, ":" between the time's.
inline QString DateTimeText(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")).trimmed();
}

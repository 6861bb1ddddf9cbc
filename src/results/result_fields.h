#pragma once

#include "results/result_record.h"

#include <QVariant>
#include <functional>
#include <vector>

// Every field of a record under its column name, in one table: the
// register's columns, the spool's keys and the exported CSV and JSON
// columns all come from it, so they cannot disagree.

enum class FieldType { Text, Integer, Real, Boolean };

struct ResultField {
    QString Name;
    FieldType Type;
    bool Nullable;
    std::function<QVariant(const ResultRecord&)> Get;   // a null QVariant for an absent value
    std::function<void(ResultRecord&, const QVariant&)> Set;
    int Since = 1;  // the register layout that brought the column
};

// In column order; the register's number ("id") is not among them.
const std::vector<ResultField>& ResultFields();

// The time as the register keeps it: "yyyy-MM-ddTHH:mm:ss.zzzZ", UTC, so
// that texts sort as times do.
QString RecordTimeText(const QDateTime& utc);
QDateTime RecordTimeFromText(const QString& text);

#pragma once

#include "results/result_record.h"
#include "results/results_register.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <vector>

// Records as people and other programs read them: CSV and JSON with every
// field under its column name (and the register's number as "id"), a
// one-line summary per record, the whole record as "name: value" lines,
// and whether the files a result came from are still the same.

QString ResultsCsv(const std::vector<ResultRecord>& records);
QJsonObject ResultJson(const ResultRecord& record);
QByteArray ResultsJson(const std::vector<ResultRecord>& records);

// The summary list: number, time (UTC), sample ID, the four activities.
QString ResultsTable(const std::vector<ResultRecord>& records);
// The whole record.
QString ResultText(const ResultRecord& record);

enum class FileCheck { Same, Changed, Missing, Unreadable };
struct FileVerdict {
    QString Role;   // "sample", "background"
    QString Path;
    FileCheck Check = FileCheck::Missing;
    QString Why;    // for Unreadable
};
// The SHA-256 of each file as it is on disk now against the record's.
std::vector<FileVerdict> VerifyResultFiles(const ResultRecord& record);
QString VerdictText(const FileVerdict& verdict);

// The filter of the results list: the sample ID exactly (none when empty)
// and whole days of recording, in UTC, both ends included.
ResultFilter DayFilter(const QString& sampleId, std::optional<QDate> from, std::optional<QDate> to);

// The records as CSV, saved through a temporary file: a failure leaves
// what was at the path as it was.
bool SaveResultsCsv(const QString& path, const std::vector<ResultRecord>& records);

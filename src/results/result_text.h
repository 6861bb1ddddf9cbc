#pragma once

#include "results/result_record.h"
#include "results/results_register.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <vector>

// Records as people and other programs read them: CSV and JSON with every
// field under its column name (and the register's number as "id"), a
// one-line summary per record, the whole record as "name: value" lines,
// and whether the files a result came from are still the same.

// The lists, written a record at a time (`write` takes each piece of
// UTF-8), so a long list is never held whole: the summary table (number,
// time in UTC, sample ID, the four activities), CSV or a JSON array.
enum class ListFormat { Table, Csv, Json };
class ResultsWriter {
public:
    ResultsWriter(ListFormat format, std::function<void(const QByteArray&)> write);
    void Add(const ResultRecord& record);
    void Finish();  // after the last record

private:
    ListFormat format_;
    std::function<void(const QByteArray&)> write_;
    bool first_ = true;
};

QString ResultsCsv(const std::vector<ResultRecord>& records);
QJsonObject ResultJson(const ResultRecord& record);
// The whole record.
QString ResultText(const ResultRecord& record);

// A text from the register as a terminal shows it: control characters
// (an escape sequence in a sample ID) as \xNN or \u{NNNN}, never raw.
QString TerminalText(const QString& text);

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

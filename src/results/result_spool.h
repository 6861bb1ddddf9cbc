#pragma once

#include "results/result_record.h"

#include <QString>
#include <optional>
#include <vector>

// Records that could not reach their register wait here, one file each,
// until it answers again. A file is written whole or not at all (through a
// temporary file), its name sorts as the records were made, and it is
// removed only after the register holds the record, so a crash in between
// delivers it again, which the register then ignores by its uuid.

// The spool of one register, in the data folder: records meant for one
// register never reach another.
QString SpoolFolderFor(const QString& dataFolder, const QString& registerDescription);

struct SpooledRecord {
    QString File;
    std::optional<ResultRecord> Record;  // nothing when the file cannot be read as a record
    QString Problem;                     // then: why, in words
};

class ResultSpool {
public:
    explicit ResultSpool(QString folder) : folder_(std::move(folder)) {}
    const QString& Folder() const { return folder_; }

    // Keeps the record; false with the reason when it could not be written.
    bool Keep(const ResultRecord& record, QString* error);
    // The waiting records, oldest first.
    std::vector<SpooledRecord> Waiting() const;
    // True when nothing waits (without reading the files).
    bool Empty() const;
    // After delivery. A file already removed (by another program that
    // delivered it too) is fine.
    void Remove(const QString& file) const;
    // A file that is no record (".bad") or a record its register refused
    // (".refused") is moved aside, so it holds up no other; it stays for a
    // person to look at, with the reason in a file beside it (".why").
    // The name it has now.
    QString SetAside(const QString& file, const QString& why, bool refused = false) const;
    // A record its register refused as it was made, kept aside at once.
    bool KeepRefused(const ResultRecord& record, const QString& why, QString* where, QString* error);

private:
    QString folder_;
};

// The record as spool text (JSON, every field under its column name) and back.
QByteArray SpoolText(const ResultRecord& record);
// Nothing, with the reason in `why`, for a text that is no record: not
// JSON, a field missing, or a field of the wrong type (never coerced).
std::optional<ResultRecord> RecordFromSpoolText(const QByteArray& text, QString* why = nullptr);

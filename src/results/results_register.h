#pragma once

#include "results/register_location.h"
#include "results/result_record.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <span>
#include <vector>

// The register itself: an SQLite file or a PostgreSQL database, through Qt
// SQL, every value a bound parameter. Records are added, never changed.
// Several programs may write at once: SQLite in WAL mode waits for a busy
// file up to a time-out, PostgreSQL runs every change in a transaction,
// and a record whose uuid is already there is not added again.

// The layout this program writes. A register of a later layout is refused,
// never altered.
inline constexpr int RegisterSchemaVersion = 2;

struct RegisterOptions {
    int BusyTimeoutMs = 5000;  // how long SQLite waits for a file another program holds
};

// Which records a lookup gives; every part is optional.
struct ResultFilter {
    QDateTime Since;  // recorded at or after (UTC)
    QDateTime Until;  // recorded before (UTC)
    QString SampleId;
    std::optional<int> AboveRow;  // a row of ResultNuclides
    double AboveActivity = 0;     // with AboveRow: its activity above this, in Bq/Kg
    int Limit = 0;                // at most this many, newest first; 0 for all
};

class ResultsRegister {
public:
    explicit ResultsRegister(RegisterLocation location, RegisterOptions options = {});
    ~ResultsRegister();
    ResultsRegister(const ResultsRegister&) = delete;
    ResultsRegister& operator=(const ResultsRegister&) = delete;

    const RegisterLocation& Location() const { return location_; }
    // What failed last, in words.
    const QString& Error() const { return error_; }

    // Opens the register, creating it on first use and bringing an older
    // layout up to this program's. False, with Error(), when it cannot be
    // reached or was written by a later program (then it is left as it was).
    bool Open();
    bool IsOpen() const { return open_; }
    void Close();

    // Adds the record and gives it its number. A record whose uuid is
    // already there counts as added (a redelivery) and takes the number it
    // has. Opens the register when needed and, when the connection it held
    // has gone (a restarted server), opens it once more.
    bool Add(ResultRecord& record);
    // Several records in one transaction: all of them, or none.
    bool AddAll(std::span<ResultRecord> records);

    // The records the filter selects, newest first.
    std::optional<std::vector<ResultRecord>> List(const ResultFilter& filter);
    // One record by its number or its uuid; nothing when there is none
    // (Error() empty) or the register failed (Error() says why).
    std::optional<ResultRecord> Find(const QString& numberOrUuid);

    // The layout version the register holds; 0 for none yet.
    std::optional<int> StoredSchemaVersion();

private:
    bool Fail(const QString& what);
    bool OpenConnection();
    bool Migrate();
    bool AddOnce(std::span<ResultRecord> records);

    RegisterLocation location_;
    RegisterOptions options_;
    QString connection_;
    QString error_;
    bool open_ = false;
};

#pragma once

#include "results/register_location.h"
#include "results/result_record.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// The register itself: an SQLite file or a PostgreSQL database (its tables
// in the schema `tolvane`), through Qt SQL, every value a bound parameter.
// Records are added, never changed, each chained to the one before by its
// hash. Several programs may write at once: one at a time takes the end of
// the chain (SQLite's write lock, a PostgreSQL advisory lock), and a record
// whose uuid is already there is not added again.

// The layout this program writes.
inline constexpr int RegisterSchemaVersion = 3;
// The oldest layout whose programs may still write to a register of this
// layout: a later layout that only adds columns an older program may leave
// empty keeps this number, so older stations go on recording.
inline constexpr int RegisterWritersFrom = 3;

struct RegisterOptions {
    int BusyTimeoutMs = 5000;  // how long SQLite waits for a file another program holds
};

// Which records a lookup gives; every part is optional.
struct ResultFilter {
    QDateTime Since;  // taken by the register at or after (UTC)
    QDateTime Until;  // taken by the register before (UTC)
    QString SampleId;
    std::optional<int> AboveRow;  // a row of ResultNuclides
    double AboveActivity = 0;     // with AboveRow: its activity above this, in Bq/Kg
    int Limit = 0;                // at most this many, newest first; 0 for all
    qint64 Offset = 0;            // skipping this many of the newest first
};

// Why the last change failed: the register could not be reached (try
// again later), or it refused this record for what it holds (trying again
// gives the same answer).
enum class RegisterFailure { None, Unreachable, Refused };

class ResultsRegister {
public:
    explicit ResultsRegister(RegisterLocation location, RegisterOptions options = {});
    ~ResultsRegister();
    ResultsRegister(const ResultsRegister&) = delete;
    ResultsRegister& operator=(const ResultsRegister&) = delete;

    const RegisterLocation& Location() const { return location_; }
    // What failed last, in words.
    const QString& Error() const { return error_; }
    RegisterFailure LastFailure() const { return failure_; }

    // Opens the register to record: an SQLite register is made on first
    // use and brought up to this program's layout; a PostgreSQL register
    // is made and brought up only by Upgrade(), by its owner. False, with
    // Error(), when it cannot be reached, is missing or too old on a
    // server, or was written by a later program that older ones may not
    // write to (then it is left as it was).
    bool Open();
    // Opens the register to look up only: nothing is made, migrated or
    // switched (not even SQLite's journal mode), and a read-only file
    // serves. A missing register is "no register at ...".
    bool OpenToLook();
    // Makes the register or brings it up to this program's layout: on
    // PostgreSQL the tables move into the schema `tolvane`, the records
    // are chained and the schema refuses changes and removals.
    bool Upgrade();
    bool IsOpen() const { return open_ != Mode::Closed; }
    void Close();

    // Adds the record and gives it its number and its place in the chain.
    // A record whose uuid is already there counts as added (a redelivery)
    // and takes the number it has. Opens the register when needed and,
    // when the connection it held has gone (a restarted server), opens it
    // once more.
    bool Add(ResultRecord& record);
    // Several records in one transaction: all of them, or none.
    bool AddAll(std::span<ResultRecord> records);

    // The records the filter selects, newest first (by the time they were
    // made); Since and Until filter on the time the register took them.
    std::optional<std::vector<ResultRecord>> List(const ResultFilter& filter);
    // The same, handed one at a time so a long list is never held whole;
    // false (with Error()) when the lookup failed.
    bool Each(const ResultFilter& filter, const std::function<void(const ResultRecord&)>& take);
    // One record by its number or its uuid; nothing when there is none
    // (Error() empty) or the register failed (Error() says why).
    std::optional<ResultRecord> Find(const QString& numberOrUuid);
    // Every record in the order of the chain (records outside it first or
    // last, as the engine sorts an empty place).
    bool EachInChain(const std::function<void(const ResultRecord&)>& take);

    // The layout version the register holds; 0 for none yet.
    std::optional<int> StoredSchemaVersion();

    // SQLite: a consistent copy of the register as it is now, even while
    // other programs write to it; the copy is made beside `destination`
    // and renamed over it only when whole.
    bool Backup(const QString& destination);

private:
    enum class Mode { Closed, Look, Record };
    struct Layout {
        int Version = 0;      // 0: no register
        int WritersFrom = 0;  // the oldest layout that may write to it
    };
    bool Fail(const QString& what, RegisterFailure failure = RegisterFailure::Unreachable);
    bool OpenConnection(bool readOnly);
    bool OpenAs(Mode mode);
    std::optional<Layout> StoredLayout();
    QString LaterLayout(const Layout& stored) const;
    bool FindSchema();
    bool Migrate(bool owner);
    bool ChainOlderRecords();
    bool AddOnce(std::span<ResultRecord> records);
    bool Select(const QString& where, const QVariantList& values, const QString& tail,
                const std::function<void(const ResultRecord&)>& take);

    RegisterLocation location_;
    RegisterOptions options_;
    QString connection_;
    QString error_;
    RegisterFailure failure_ = RegisterFailure::None;
    Mode open_ = Mode::Closed;
    bool inPublic_ = false;  // PostgreSQL: an older register whose tables are still in `public`
    bool chained_ = false;   // the register open is of layout 3 or later
};

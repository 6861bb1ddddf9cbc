#pragma once

#include "results/result_spool.h"
#include "results/results_register.h"

#include <memory>

// What the window, the CLI and monitoring call when a result is made: the
// record goes to the register, or, when the register cannot take it, into
// the spool, to be delivered in order and once when the register answers
// again (at the next record, or at the next start).

enum class RecordFate {
    Recorded,    // in the register
    Spooled,     // not recorded; waits in the spool
    Refused,     // the register refused it for what it holds; kept aside in the spool folder
    Lost,        // not recorded, and the spool could not keep it either
    NotKept,     // no register is in use (--results none)
};

struct RecordOutcome {
    RecordFate Fate = RecordFate::NotKept;
    QString Problem;  // why it was not recorded, in words
    QString Aside;    // Refused: the file it was kept in
    // Records that waited in the spool and were set aside on the way (a
    // damaged file, a record the register refused), each in words.
    QStringList SetAside;
};

// The status field's words when a result did not reach the register, and
// when it could not even be kept to be recorded later.
inline constexpr const char* ResultNotRecordedMessage = "Error ! Result not recorded";
inline constexpr const char* ResultLostMessage = "Error ! Result neither recorded nor kept";

struct SpoolDelivery {
    int Delivered = 0;
    int Waiting = 0;     // still in the spool afterwards
    QString Problem;     // why the rest waits
    QStringList SetAside;  // files set aside, each with its reason, in words
};

class ResultRecorder {
public:
    // `dataFolder` holds the spools (ResultsDataFolder() in the programs).
    ResultRecorder(const RegisterLocation& location, const QString& dataFolder, RegisterOptions options = {});

    bool InUse() const { return register_ != nullptr; }
    ResultsRegister* Register() { return register_.get(); }
    const ResultsRegister* Register() const { return register_.get(); }
    ResultSpool& Spool() { return spool_; }

    // Delivers what waits, then adds the record (which gets its number);
    // the record is spooled when the register cannot take it or something
    // older still waits.
    RecordOutcome Record(ResultRecord& record);
    // Delivers what waits, oldest first. A file that is no record and a
    // record the register refuses for what it holds are set aside (and
    // named); the delivery stops only when the register cannot be reached.
    SpoolDelivery DeliverSpool();

private:
    std::unique_ptr<ResultsRegister> register_;
    ResultSpool spool_;
};

// The stamp, the register and the outcome in one: the record made from a
// result, given its origin and, for a recalculation, the record it replaces.
RecordOutcome RecordResult(ResultRecorder& recorder, ResultRecord& record, ResultOrigin origin,
                           const QString& replaces = {});

// The record of the result the state shows after "Bq Calic" or "Re Calic"
// (BqValid 1), stamped; nothing without a table to show.
std::optional<ResultRecord> ShownRecord(const AcquisitionState& state, ResultOrigin origin,
                                        const QString& replaces = {});
// What Edit1 says of a result that did not reach the register.
void TellOutcome(AcquisitionState& state, const RecordOutcome& outcome);

// The result the state shows after "Bq Calic" or "Re Calic" (BqValid 1),
// recorded; nothing is recorded without a table to show. A result that
// did not reach the register says "Error ! Result not recorded" in Edit1,
// one that could not be kept either "Error ! Result neither recorded nor
// kept".
// `recorded` receives the record as made (its uuid names it even while it
// waits in the spool); `note` is what else the record says in words.
RecordOutcome RecordShownResult(AcquisitionState& state, ResultRecorder& recorder, ResultOrigin origin,
                                const QString& replaces = {}, ResultRecord* recorded = nullptr,
                                const QString& note = {});

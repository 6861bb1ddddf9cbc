/*
 * Sends each result to the register when it can and to the spool when it cannot, keeping the
 * spool's order. Record first delivers what waits through DeliverSpool, and adds the new record
 * directly only when nothing is left waiting. A record the register refuses for what it holds is
 * set aside rather than retried, while a failure of any other kind leaves the record spooled. The
 * free functions stamp a record, build one from the shown state and report its fate in Edit1.
 */
#include "results/result_recorder.h"

#include "activity/activity_chain.h"

ResultRecorder::ResultRecorder(const RegisterLocation& location, const QString& dataFolder, RegisterOptions options)
    : spool_(SpoolFolderFor(dataFolder, location.Describe()))
{
    // With Kind::None no register exists; the spool is still built, but Record returns NotKept
    // without touching it.
    if (location.Type != RegisterLocation::Kind::None)
        register_ = std::make_unique<ResultsRegister>(location, options);
}

SpoolDelivery ResultRecorder::DeliverSpool()
{
    SpoolDelivery d;
    if (!register_ || spool_.Empty())
        return d;
    std::vector<SpooledRecord> waiting = spool_.Waiting();
    for (size_t i = 0; i < waiting.size(); ++i) {
        SpooledRecord& s = waiting[i];
        if (!s.Record) {
            const QString aside = spool_.SetAside(s.File, s.Problem);
            d.SetAside << QStringLiteral("%1: no record (%2); set aside").arg(aside, s.Problem);
            continue;
        }
        // Any failure other than Refused stops the delivery and leaves the rest in the spool.
        if (!register_->Add(*s.Record)) {
            if (register_->LastFailure() == RegisterFailure::Refused) {
                // This record will never be taken as it is; the rest may.
                const QString aside = spool_.SetAside(s.File, register_->Error(), true);
                d.SetAside << QStringLiteral("%1: result %2 (sample \"%3\") refused by the register (%4); set aside")
                                  .arg(aside, s.Record->Uuid, s.Record->SampleId, register_->Error());
                continue;
            }
            // Counts the current record and all after it; with 5 waiting and a failure at index 2,
            // 3 remain.
            d.Waiting = int(waiting.size() - i);
            d.Problem = register_->Error();
            return d;
        }
        // Removed only after Add succeeded, so a record still in the spool is one the register has
        // not confirmed.
        spool_.Remove(s.File);
        ++d.Delivered;
    }
    return d;
}

RecordOutcome ResultRecorder::Record(ResultRecord& record)
{
    if (!register_)
        return {RecordFate::NotKept, {}, {}, {}};
    const SpoolDelivery earlier = DeliverSpool();
    // The delivery's problem and set-aside list are carried into this record's outcome.
    RecordOutcome outcome{RecordFate::Recorded, earlier.Problem, {}, earlier.SetAside};
    // Something older still waiting goes first: this one waits behind it.
    if (earlier.Waiting == 0) {
        if (register_->Add(record)) {
            outcome.Problem.clear();
            return outcome;
        }
        outcome.Problem = register_->Error();
        if (register_->LastFailure() == RegisterFailure::Refused) {
            QString spoolError;
            // A refused record is kept aside with its reason instead of queued, because delivering
            // it again would be refused again.
            if (spool_.KeepRefused(record, outcome.Problem, &outcome.Aside, &spoolError)) {
                outcome.Fate = RecordFate::Refused;
            } else {
                outcome.Fate = RecordFate::Lost;
                outcome.Problem += QStringLiteral("; ") + spoolError;
            }
            return outcome;
        }
    }
    QString spoolError;
    // Reached when the register failed for a reason other than refusal, or when older records
    // still wait.
    if (!spool_.Keep(record, &spoolError)) {
        outcome.Fate = RecordFate::Lost;
        outcome.Problem += QStringLiteral("; ") + spoolError;
        return outcome;
    }
    outcome.Fate = RecordFate::Spooled;
    return outcome;
}

RecordOutcome RecordResult(ResultRecorder& recorder, ResultRecord& record, ResultOrigin origin,
                           const QString& replaces)
{
    StampRecord(record, origin);
    // Replaces is set after stamping, and StampRecord does not touch it.
    record.Replaces = replaces;
    return recorder.Record(record);
}

std::optional<ResultRecord> ShownRecord(const AcquisitionState& state, ResultOrigin origin, const QString& replaces)
{
    // Only a BqValid of 1 means a result is shown.
    if (state.BqValid != 1)
        return std::nullopt;
    const auto table = ShownActivityTable(state);
    if (!table)
        return std::nullopt;
    ResultRecord record = RecordFromState(state, *table, ActivityLimitsOf(state));
    StampRecord(record, origin);
    record.Replaces = replaces;
    return record;
}

void TellOutcome(AcquisitionState& state, const RecordOutcome& outcome)
{
    // Recorded and NotKept leave Edit1 as it is.
    if (outcome.Fate == RecordFate::Lost)
        state.Readouts.Edit1 = QString::fromLatin1(ResultLostMessage);
    else if (outcome.Fate == RecordFate::Spooled || outcome.Fate == RecordFate::Refused)
        state.Readouts.Edit1 = QString::fromLatin1(ResultNotRecordedMessage);
}

RecordOutcome RecordShownResult(AcquisitionState& state, ResultRecorder& recorder, ResultOrigin origin,
                                const QString& replaces, ResultRecord* recorded, const QString& note)
{
    // Without a register nothing is built, and the default outcome, NotKept, is returned.
    if (!recorder.InUse())
        return {};
    std::optional<ResultRecord> record = ShownRecord(state, origin, replaces);
    if (!record)
        return {};
    // The note is added after stamping and before recording, so it is part of what the register or
    // spool receives.
    record->Note = note;
    const RecordOutcome outcome = recorder.Record(*record);
    TellOutcome(state, outcome);
    // The record is moved out after Record has run on it, so the caller gets it as Record left it.
    if (recorded)
        *recorded = std::move(*record);
    return outcome;
}

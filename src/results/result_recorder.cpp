#include "results/result_recorder.h"

#include "activity/activity_chain.h"

ResultRecorder::ResultRecorder(const RegisterLocation& location, const QString& dataFolder, RegisterOptions options)
    : spool_(SpoolFolderFor(dataFolder, location.Describe()))
{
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
            spool_.SetAside(s.File);
            continue;
        }
        if (!register_->Add(*s.Record)) {
            d.Waiting = int(waiting.size() - i);
            d.Problem = register_->Error();
            return d;
        }
        spool_.Remove(s.File);
        ++d.Delivered;
    }
    return d;
}

RecordOutcome ResultRecorder::Record(ResultRecord& record)
{
    if (!register_)
        return {RecordFate::NotKept, {}};
    const SpoolDelivery earlier = DeliverSpool();
    QString problem = earlier.Problem;
    // Something older still waiting goes first: this one waits behind it.
    if (earlier.Waiting == 0) {
        if (register_->Add(record))
            return {RecordFate::Recorded, {}};
        problem = register_->Error();
    }
    QString spoolError;
    if (!spool_.Keep(record, &spoolError))
        return {RecordFate::Lost, problem + QStringLiteral("; ") + spoolError};
    return {RecordFate::Spooled, problem};
}

RecordOutcome RecordResult(ResultRecorder& recorder, ResultRecord& record, ResultOrigin origin,
                           const QString& replaces)
{
    StampRecord(record, origin);
    record.Replaces = replaces;
    return recorder.Record(record);
}

RecordOutcome RecordShownResult(AcquisitionState& state, ResultRecorder& recorder, ResultOrigin origin,
                                const QString& replaces, ResultRecord* recorded, const QString& note)
{
    if (state.BqValid != 1 || !recorder.InUse())
        return {RecordFate::NotKept, {}};
    const auto table = ShownActivityTable(state);
    if (!table)
        return {RecordFate::NotKept, {}};
    ResultRecord record = RecordFromState(state, *table, ActivityLimitsOf(state));
    record.Note = note;
    const RecordOutcome outcome = RecordResult(recorder, record, origin, replaces);
    if (outcome.Fate == RecordFate::Spooled || outcome.Fate == RecordFate::Lost)
        state.Readouts.Edit1 = QString::fromLatin1(ResultNotRecordedMessage);
    if (recorded)
        *recorded = std::move(record);
    return outcome;
}

#pragma once

#include "results/result_recorder.h"

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// The recorder on a thread of its own, for the window: a register that
// does not answer (a server away until libpq gives up, a file held past
// the busy time-out) never holds the window. Records are taken in the
// order handed over; what each came to is told on the thread of a given
// object once it is known. The register's connection lives and dies on
// the recorder's thread.
class BackgroundRecorder {
public:
    explicit BackgroundRecorder(std::unique_ptr<ResultRecorder> recorder);
    // Finishes what was handed over, then stops.
    ~BackgroundRecorder();
    BackgroundRecorder(const BackgroundRecorder&) = delete;
    BackgroundRecorder& operator=(const BackgroundRecorder&) = delete;

    bool InUse() const { return inUse_; }
    const RegisterLocation& Location() const { return location_; }
    const ResultSpool& Spool() const { return spool_; }

    // Records the record (made and stamped); `told` runs on `context`'s
    // thread with the outcome, unless `context` is gone by then.
    void Record(ResultRecord record, QObject* context, std::function<void(const RecordOutcome&)> told);
    // Delivers what waits in the spool.
    void DeliverSpool();
    // Waits until everything handed over is done.
    void Drain();

private:
    void Run();
    void Hand(std::function<void(ResultRecorder&)> task);

    std::unique_ptr<ResultRecorder> recorder_;  // used on the thread only
    const bool inUse_;
    const RegisterLocation location_;
    const ResultSpool spool_;
    QThread* thread_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void(ResultRecorder&)>> tasks_;
    int busy_ = 0;  // tasks handed over and not yet done
    bool stopping_ = false;
    bool finished_ = false;  // the thread has let the recorder go
};

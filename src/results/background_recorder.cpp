#include "results/background_recorder.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace {

RegisterLocation LocationOf(const ResultRecorder& r)
{
    return r.InUse() ? r.Register()->Location() : RegisterLocation{};
}

}  // namespace

BackgroundRecorder::BackgroundRecorder(std::unique_ptr<ResultRecorder> recorder)
    : recorder_(std::move(recorder)), inUse_(recorder_->InUse()), location_(LocationOf(*recorder_)),
      spool_(recorder_->Spool())
{
    thread_ = QThread::create([this] { Run(); });
    thread_->setObjectName(QStringLiteral("results"));
    thread_->start();
}

BackgroundRecorder::~BackgroundRecorder()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Seen finished under the mutex before the thread is joined, so what the
    // thread did is ordered before the members go, also for checkers that
    // cannot see inside Qt's own join.
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return finished_; });
    }
    thread_->wait();
    delete thread_;
}

void BackgroundRecorder::Run()
{
    for (;;) {
        std::function<void(ResultRecorder&)> task;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty())
                break;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task(*recorder_);
        {
            std::lock_guard lock(mutex_);
            --busy_;
        }
        changed_.notify_all();
    }
    // The register's connection is closed on the thread that opened it.
    recorder_.reset();
    // Told under the mutex: the destructor may go on, and take the condition
    // with it, as soon as it holds the mutex again.
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

void BackgroundRecorder::Hand(std::function<void(ResultRecorder&)> task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ++busy_;
    }
    changed_.notify_all();
}

void BackgroundRecorder::Record(ResultRecord record, QObject* context, std::function<void(const RecordOutcome&)> told)
{
    QPointer<QObject> where(context);
    Hand([record = std::move(record), where, told = std::move(told)](ResultRecorder& recorder) mutable {
        const RecordOutcome outcome = recorder.Record(record);
        if (where)
            QMetaObject::invokeMethod(
                where.data(), [told, outcome] { told(outcome); }, Qt::QueuedConnection);
    });
}

void BackgroundRecorder::DeliverSpool()
{
    Hand([](ResultRecorder& recorder) { recorder.DeliverSpool(); });
}

void BackgroundRecorder::Drain()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return busy_ == 0; });
}

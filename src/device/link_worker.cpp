/*
 * Runs jobs one at a time on its own thread, always against a Gate that wraps the owned bridge.
 * Post queues a job and returns at once. Call queues a job and blocks until the job has run or
 * been dropped. Shut raises an atomic flag, which makes the Gate answer through a NoDeviceBridge,
 * and empties the queue. The destructor then stops and joins the thread.
 */
#include "device/link_worker.h"

#include "device/forwarding_bridge.h"
#include "device/no_device_bridge.h"

// What the jobs see of the bridge: the bridge itself until the link is
// shut, then nothing attached, where every call fails at once.
class LinkWorker::Gate final : public ForwardingBridge {
public:
    Gate(UsbBridge& inner, const std::atomic<bool>& shut) : ForwardingBridge(inner), shut_(shut) {}

private:
    UsbBridge& Target() override
    {
        // The acquire load pairs with the release store in Shut, so once a job sees the flag,
        // every later call it makes goes to the failing bridge.
        return shut_.load(std::memory_order_acquire) ? nothing_ : ForwardingBridge::Target();
    }
    const std::atomic<bool>& shut_;
    NoDeviceBridge nothing_;
};

// thread_ is declared last, so Run starts only after the bridge, the gate, the flag and the queue
// exist.
LinkWorker::LinkWorker(std::unique_ptr<UsbBridge> bridge)
    : bridge_(std::move(bridge)), gate_(std::make_unique<Gate>(*bridge_, shut_)), thread_([this] { Run(); })
{
}

LinkWorker::~LinkWorker()
{
    Shut();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void LinkWorker::Post(Job job)
{
    {
        std::lock_guard lock(mutex_);
        if (shut_.load())
            return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void LinkWorker::Call(const Job& job)
{
    // Finished by the job, or by its destruction when Shut() drops it
    // before it ran: either way the wait ends.
    struct Finish {
        Finish(LinkWorker* w, bool* d) : worker(w), done(d) {}
        Finish(const Finish&) = delete;
        Finish& operator=(const Finish&) = delete;
        LinkWorker* worker;
        bool* done;
        ~Finish()
        {
            {
                std::lock_guard lock(worker->mutex_);
                *done = true;
            }
            worker->finished_.notify_all();
        }
    };
    bool done = false;
    {
        std::lock_guard lock(mutex_);
        if (shut_.load())
            return;
        // A shared_ptr because std::function needs a copyable callable; whenever the last copy
        // dies, done is set.
        auto finish = std::make_shared<Finish>(this, &done);
        jobs_.push_back([&job, finish = std::move(finish)](UsbBridge& bridge) mutable {
            job(bridge);
            finish.reset();
        });
    }
    wake_.notify_one();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done; });
}

void LinkWorker::Shut()
{
    // Declared outside the lock's scope so the dropped jobs are destroyed after the lock is
    // released, because a dropped Call job's Finish destructor locks mutex_ itself.
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        shut_.store(true, std::memory_order_release);
        dropped.swap(jobs_);
    }
}

void LinkWorker::Run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Empty here means stopping_ is set, and since Shut ran first, nothing is left to run.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job(*gate_);
    }
}

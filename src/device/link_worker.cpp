#include "device/link_worker.h"


// What the jobs see of the bridge: the bridge itself until the link is
// shut, then a device that fails every call at once.
class LinkWorker::Gate final : public UsbBridge {
public:
    Gate(UsbBridge& inner, const std::atomic<bool>& shut) : inner_(inner), shut_(shut) {}

    int CountDevices(int& count) override { return Open() ? inner_.CountDevices(count) : BridgeIoError; }
    int ListBySerialNumber(std::span<std::string> serials, int& listed) override
    {
        return Open() ? inner_.ListBySerialNumber(serials, listed) : BridgeIoError;
    }
    int OpenBySerialNumber(const std::string& serial, Handle& handle) override
    {
        return Open() ? inner_.OpenBySerialNumber(serial, handle) : BridgeIoError;
    }
    int Reset(Handle handle) override { return Open() ? inner_.Reset(handle) : BridgeIoError; }
    int SetLatencyTimer(Handle handle, int ms) override
    {
        return Open() ? inner_.SetLatencyTimer(handle, ms) : BridgeIoError;
    }
    int SetTimeouts(Handle handle, int readMs, int writeMs) override
    {
        return Open() ? inner_.SetTimeouts(handle, readMs, writeMs) : BridgeIoError;
    }
    int Purge(Handle handle, unsigned mask) override { return Open() ? inner_.Purge(handle, mask) : BridgeIoError; }
    int Write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& written) override
    {
        return Open() ? inner_.Write(handle, bytes, written) : BridgeIoError;
    }
    int BytesWaiting(Handle handle, std::size_t& waiting) override
    {
        return Open() ? inner_.BytesWaiting(handle, waiting) : BridgeIoError;
    }
    int Read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& received) override
    {
        return Open() ? inner_.Read(handle, buffer, received) : BridgeIoError;
    }
    int WaitForBytes(Handle handle, std::size_t atLeast, std::chrono::milliseconds limit,
                     std::size_t& waiting) override
    {
        return Open() ? inner_.WaitForBytes(handle, atLeast, limit, waiting) : BridgeIoError;
    }

private:
    bool Open() const { return !shut_.load(std::memory_order_acquire); }
    UsbBridge& inner_;
    const std::atomic<bool>& shut_;
};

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
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job(*gate_);
    }
}

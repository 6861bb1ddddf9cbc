#include "device/link_worker.h"

#include <future>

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
    // A job dropped by Shut() before it ran destroys its promise, which
    // ends the wait as well.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard lock(mutex_);
        if (shut_.load())
            return;
        jobs_.push_back([&job, done](UsbBridge& bridge) {
            job(bridge);
            done->set_value();
        });
    }
    wake_.notify_one();
    finished.wait();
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

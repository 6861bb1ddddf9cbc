#include "device/analyser_link.h"

#include "device/link_transcript.h"
#include "state/acquisition_state.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

// One rule that talks to the analyser, from its try-out to its apply. The
// link's thread writes the copy, the transcript and the result while it
// tries the rule out; the window's thread reads them only once the try-out
// is done. The last reference is always let go on the window's thread, so
// what the copy holds of Qt's own objects (the SXFM raw data file) is
// released where it was made.
struct AnalyserLink::Flight {
    Pending pending;
    std::shared_ptr<AcquisitionState> copy;
    LinkTranscript transcript;
    int result = 0;
    // Set on the window's thread when a command is queued behind a tick.
    std::atomic<bool> abandon{false};

    void Done()
    {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
    bool WaitUntil(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        return finished.wait_until(lock, deadline, [this] { return done; });
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

AnalyserLink::AnalyserLink(AcquisitionState& state, std::unique_ptr<UsbBridge> bridge, QObject* parent)
    : QObject(parent), state_(state), worker_(std::move(bridge))
{
}

AnalyserLink::~AnalyserLink()
{
    Close();
}

void AnalyserLink::Submit(Rule rule, Then then)
{
    Queue({std::move(rule), {}, std::move(then), false});
}

void AnalyserLink::SubmitTick(Rule rule, Then then)
{
    Queue({std::move(rule), {}, std::move(then), true});
}

void AnalyserLink::SubmitChange(Change change, Then then)
{
    Queue({{}, std::move(change), std::move(then), false});
}

void AnalyserLink::Queue(Pending pending)
{
    if (closed_)
        return;
    // A command does not wait for the rest of a tick's reads: the tick
    // gives way between two exchanges and is asked again afterwards.
    if (pending.rule && !pending.tick && current_ && current_->pending.tick)
        current_->abandon.store(true, std::memory_order_release);
    waiting_.push_back(std::move(pending));
    if (!current_)
        StartNext();
}

void AnalyserLink::Settle()
{
    while (Busy() && !closed_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void AnalyserLink::Close()
{
    if (closed_)
        return;
    closed_ = true;
    // Ticks are dropped, and one under way gives way between two exchanges.
    // What else was handed over keeps its order and is applied here, on the
    // window's thread, without the window's follow-ups: a change at once,
    // a command once the link has carried it out. So a queued "Stop"
    // reaches the analyser, and a command asks what it would have asked.
    // Past CloseLimit nothing more is started.
    const auto deadline = std::chrono::steady_clock::now() + CloseLimit;
    std::erase_if(waiting_, [](const Pending& p) { return p.tick; });
    if (current_ && current_->pending.tick) {
        current_->abandon.store(true, std::memory_order_release);
        // Waited for only when a command must follow it on the link.
        if (std::none_of(waiting_.begin(), waiting_.end(), [](const Pending& p) { return bool(p.rule); }))
            current_.reset();
    }
    auto finish = [this, deadline](const std::shared_ptr<Flight>& flight) {
        if (!flight->WaitUntil(deadline))
            return false;
        if (!flight->transcript.Abandoned)
            ApplyRecord(*flight);
        return true;
    };
    bool inTime = !current_ || finish(current_);
    current_.reset();
    while (inTime && !waiting_.empty()) {
        Pending next = std::move(waiting_.front());
        waiting_.pop_front();
        if (next.change) {
            next.change(state_);
            continue;
        }
        inTime = finish(Launch(std::move(next)));
    }
    waiting_.clear();
    // What has not reached the analyser by now does not: every later driver
    // call fails at once, and the call in progress is the last to wait.
    worker_.Shut();
}

std::shared_ptr<AnalyserLink::Flight> AnalyserLink::Launch(Pending pending)
{
    auto flight = std::make_shared<Flight>();
    flight->pending = std::move(pending);
    // The copy is taken now, after every rule before this one was applied.
    flight->copy = std::make_shared<AcquisitionState>(state_);
    worker_.Post([this, flight](UsbBridge& bridge) mutable {
        {
            RuleTryOut quiet;
            RecordingBridge recording(bridge, flight->transcript, flight->pending.tick ? &flight->abandon : nullptr);
            flight->result = flight->pending.rule(*flight->copy, recording);
            recording.Finish();
        }
        flight->Done();
        // Handed over under our own mutex and told by a plain event, made
        // under the same mutex: the window's thread reads both only after
        // taking it, and Qt frees the event there after delivery, so the
        // hand-over's order does not rest on Qt's queue alone and nothing of
        // it is let go on this thread. If this object is gone by then,
        // nothing is delivered.
        QEvent* told = nullptr;
        {
            std::lock_guard lock(deliveredMutex_);
            delivered_ = flight;
            told = new QEvent(FlightDoneEvent);
        }
        QCoreApplication::postEvent(this, told);
    });
    return flight;
}

void AnalyserLink::StartNext()
{
    while (!closed_ && !current_ && !waiting_.empty()) {
        Pending next = std::move(waiting_.front());
        waiting_.pop_front();
        if (next.change) {
            const int result = next.change(state_);
            if (next.then)
                next.then(result);
            continue;
        }
        current_ = Launch(std::move(next));
        if (atOnce_) {
            const std::shared_ptr<Flight> flight = current_;
            flight->Wait();
            Apply(flight);
            return;
        }
    }
}

int AnalyserLink::ApplyRecord(Flight& flight)
{
    // Applied to the state itself, without a copy of it: should the record
    // not answer what the rule asks, the state is taken whole from the
    // tried-out run below, so no half-applied state is left either way.
    ReplayBridge replay(flight.transcript);
    const int result = flight.pending.rule(state_, replay);
    if (!replay.Diverged())
        return result;
    // Every change goes through the queue, so this is a rule that did not
    // ask the same twice. The tried-out run is what the analyser really did
    // (a command it carried out included): the state is taken from it,
    // whole, and the user is told.
    qWarning("tolvane: a rule asked the analyser otherwise when applied; the reading it took is kept");
    state_ = std::move(*flight.copy);
    state_.Readouts.Edit1 = QString::fromLatin1(ReplayDivergedMessage);
    return flight.result;
}

void AnalyserLink::customEvent(QEvent* event)
{
    std::shared_ptr<Flight> flight;
    {
        std::lock_guard lock(deliveredMutex_);
        if (event->type() != FlightDoneEvent)
            return;
        flight = std::move(delivered_);
    }
    if (flight)
        Apply(flight);
}

void AnalyserLink::Apply(const std::shared_ptr<Flight>& flight)
{
    if (closed_ || flight != current_)
        return;
    current_.reset();
    if (flight->transcript.Abandoned) {
        // Nothing of a reading cut short is taken; a fresh one follows the
        // commands it gave way to.
        waiting_.push_back(std::move(flight->pending));
    } else {
        const int result = ApplyRecord(*flight);
        // The copy shares the state's images until it goes: let go of it
        // before the follow-up draws, so drawing need not copy them first.
        flight->copy.reset();
        if (flight->pending.then)
            flight->pending.then(result);
    }
    StartNext();
}

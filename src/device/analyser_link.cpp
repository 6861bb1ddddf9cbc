#include "device/analyser_link.h"

#include "device/link_transcript.h"
#include "state/acquisition_state.h"

#include <QCoreApplication>
#include <future>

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
    if (closed_)
        return;
    waiting_.push_back({std::move(rule), std::move(then)});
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
    closed_ = true;
    waiting_.clear();
    worker_.Shut();
}

void AnalyserLink::StartNext()
{
    if (closed_ || waiting_.empty())
        return;
    current_ = std::move(waiting_.front());
    waiting_.pop_front();

    // The copy is taken now, after every rule before this one was applied.
    auto copy = std::make_shared<AcquisitionState>(state_);
    auto transcript = std::make_shared<LinkTranscript>();
    // Only the job holds the promise, so a job dropped at closing ends the
    // wait too.
    auto tried = std::make_shared<std::promise<void>>();
    std::future<void> triedOut = tried->get_future();
    const bool atOnce = atOnce_;
    worker_.Post([this, rule = current_->rule, copy = std::move(copy), transcript, tried = std::move(tried),
                  atOnce](UsbBridge& bridge) mutable {
        {
            RuleTryOut quiet;
            RecordingBridge recording(bridge, *transcript);
            rule(*copy, recording);
            recording.Finish();
        }
        copy.reset();  // the copy's images are let go here, not on the window's thread
        if (atOnce) {
            tried->set_value();
            return;
        }
        // Queued to this object: if it is gone by then, nothing is delivered.
        QMetaObject::invokeMethod(this, [this, transcript] { Apply(*transcript); }, Qt::QueuedConnection);
    });
    if (atOnce) {
        triedOut.wait();
        Apply(*transcript);
    }
}

void AnalyserLink::Apply(const LinkTranscript& transcript)
{
    if (closed_ || !current_)
        return;
    Pending done = std::move(*current_);
    current_.reset();
    ReplayBridge replay(transcript);
    const int result = done.rule(state_, replay);
    if (replay.Diverged())
        qWarning("tolvane: the state changed while the analyser was being asked; the answers could not all be "
                 "applied and count as a failed exchange");
    if (done.then)
        done.then(result);
    if (!current_)
        StartNext();
}

#include "device/analyser_link.h"

#include "device/link_transcript.h"
#include "state/acquisition_state.h"

#include <QCoreApplication>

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
    auto transcript = std::make_shared<LinkTranscript>();
    auto tryOut = [rule = current_->rule, copy = std::make_shared<AcquisitionState>(state_),
                   transcript](UsbBridge& bridge) mutable {
        {
            RuleTryOut quiet;
            RecordingBridge recording(bridge, *transcript);
            rule(*copy, recording);
            recording.Finish();
        }
        copy.reset();  // the copy's images are let go here, not on the window's thread
    };
    if (atOnce_) {
        worker_.Call(tryOut);
        Apply(*transcript);
        return;
    }
    worker_.Post([this, tryOut = std::move(tryOut), transcript](UsbBridge& bridge) mutable {
        tryOut(bridge);
        // Queued to this object: if it is gone by then, nothing is delivered.
        QMetaObject::invokeMethod(this, [this, transcript] { Apply(*transcript); }, Qt::QueuedConnection);
    });
}

void AnalyserLink::Apply(const LinkTranscript& transcript)
{
    if (closed_ || !current_)
        return;
    Pending done = std::move(*current_);
    current_.reset();
    // Applied to a copy first, and taken whole or not at all: a control
    // used meanwhile may have changed what the rule asks (a file read
    // changes the channel count), and answers to other questions must not
    // be taken for these. The analyser's answers are then dropped, as if
    // they had been lost, and the next tick asks again.
    AcquisitionState applied(state_);
    ReplayBridge replay(transcript);
    const int result = done.rule(applied, replay);
    if (replay.Diverged()) {
        qWarning("tolvane: the window changed while the analyser was being asked; its answers were dropped");
    } else {
        state_ = std::move(applied);
        if (done.then)
            done.then(result);
    }
    if (!current_)
        StartNext();
}

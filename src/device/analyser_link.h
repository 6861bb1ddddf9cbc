#pragma once

#include "device/link_worker.h"

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class AcquisitionState;
struct LinkTranscript;

// The window's way to the analyser. Every rule that talks to the analyser
// (a tick, a control's command, opening) is handed over here instead of
// being called with a bridge, and the window's thread goes on at once.
//
// A rule runs twice. On the link's thread it is tried out on a copy of the
// state against the real bridge, which performs and records its exchanges.
// Then, on the window's thread, the same rule is applied to the state
// itself against that record: the state changes by the same rules as if
// the rule had waited for the analyser, all at once, so nothing half read
// is ever drawn, and the analyser sees each exchange exactly once.
//
// Rules go one at a time in the order handed over: the next is tried out
// only once the one before has been applied, so each sees the state its
// predecessors left, just as when every click waited for its answer.
class AnalyserLink : public QObject {
public:
    // A rule gives a number the window may act on (whether to redraw, a
    // scroll position); only the applied run's number reaches `then`.
    using Rule = std::function<int(AcquisitionState&, UsbBridge&)>;
    using Then = std::function<void(int)>;

    AnalyserLink(AcquisitionState& state, std::unique_ptr<UsbBridge> bridge, QObject* parent = nullptr);
    ~AnalyserLink() override;

    void Submit(Rule rule, Then then = {});
    // A rule is under way or waiting.
    bool Busy() const { return current_.has_value() || !waiting_.empty(); }
    // Processes events until no rule is under way or waiting.
    void Settle();
    // For tests that check each control's effect at once: Submit returns
    // only after the rule has been applied (its exchanges still go through
    // the link's thread).
    void ApplyEachAtOnce(bool on) { atOnce_ = on; }
    // Closing: rules not yet started are dropped, the one under way ends
    // after the driver call in progress and is not applied.
    void Close();

private:
    struct Pending {
        Rule rule;
        Then then;
    };
    void StartNext();
    void Apply(const LinkTranscript& transcript);

    AcquisitionState& state_;
    LinkWorker worker_;
    std::deque<Pending> waiting_;
    std::optional<Pending> current_;
    bool atOnce_ = false;
    bool closed_ = false;
};

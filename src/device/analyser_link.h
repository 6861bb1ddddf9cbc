#pragma once

#include "device/link_worker.h"

#include <QEvent>
#include <QObject>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AcquisitionState;
struct LinkTranscript;

// What the status field says when a rule's applied run did not ask what
// its tried-out run asked.
inline constexpr const char* ReplayDivergedMessage = "Error ! MCA answers out of step";

// The one ordered queue of everything the window changes in the state.
// Every rule goes through here, in the order handed over: those that talk
// to the analyser (a tick, a control's command, opening) and those that
// need no exchange (a memory shown, a file's bytes taken, the ROI page, a
// set-up dialog's values). The window's thread goes on at once.
//
// A rule that talks to the analyser runs twice. On the link's thread it is
// tried out on a copy of the state against the real bridge, which performs
// and records its exchanges. Then, on the window's thread, the same rule
// is applied to the state itself against that record: the state changes
// by the same rules as if the rule had waited for the analyser, all at
// once, so nothing half read is ever drawn, and the analyser sees each
// exchange exactly once.
//
// Rules go one at a time: the next is started only once the one before has
// been applied, and a change that needs no exchange waits its turn like
// any other. So nothing changes the state between a rule's try-out and its
// apply, and the applied run asks exactly what the tried-out one asked.
// Should it still ask anything else, or more, or less, the state is taken
// from the tried-out run (a whole reading of the analyser, with what the
// analyser carried out) and the status field says so.
class AnalyserLink : public QObject {
public:
    // A rule gives a number the window may act on (whether to redraw, a
    // scroll position); only the applied run's number reaches `then`.
    using Rule = std::function<int(AcquisitionState&, UsbBridge&)>;
    using Change = std::function<int(AcquisitionState&)>;
    using Then = std::function<void(int)>;

    // How long closing goes on sending the commands still queued, beyond
    // the exchange under way.
    static constexpr std::chrono::milliseconds CloseLimit{2000};

    AnalyserLink(AcquisitionState& state, std::unique_ptr<UsbBridge> bridge, QObject* parent = nullptr);
    ~AnalyserLink() override;

    // A control's rule that talks to the analyser.
    void Submit(Rule rule, Then then = {});
    // A tick's reads. A tick gives way to a command handed over while it
    // reads: its remaining exchanges are abandoned, nothing of it is
    // applied, and it is asked again after the command. Closing drops it.
    void SubmitTick(Rule rule, Then then = {});
    // A change that needs no exchange; applied on this thread in its turn.
    // Whatever it needs of the user or the disk is read before and handed
    // over by value.
    void SubmitChange(Change change, Then then = {});
    // A rule is under way or waiting.
    bool Busy() const { return current_ != nullptr || !waiting_.empty(); }
    // Processes events until no rule is under way or waiting.
    void Settle();
    // For tests that check each control's effect at once: Submit returns
    // only after the rule has been applied (its exchanges still go through
    // the link's thread).
    void ApplyEachAtOnce(bool on) { atOnce_ = on; }
    // Closing: queued ticks are dropped, and a tick under way gives way;
    // the rules still queued are applied in order, on this thread and
    // without their follow-ups, so the analyser gets the commands (a "Stop"
    // above all). Waits at most CloseLimit; past it the exchange in
    // progress is the last, and nothing later is applied.
    void Close();

protected:
    // A flight tried out on the link's thread is delivered here.
    void customEvent(QEvent* event) override;

private:
    static constexpr QEvent::Type FlightDoneEvent = QEvent::Type(QEvent::User);
    struct Pending {
        Rule rule;
        Change change;
        Then then;
        bool tick = false;
    };
    struct Flight;
    void Queue(Pending pending);
    void StartNext();
    // Posts the rule's try-out to the link's thread.
    std::shared_ptr<Flight> Launch(Pending pending);
    // Applies a tried-out rule to the state against its record; gives the
    // rule's number.
    int ApplyRecord(Flight& flight);
    void Apply(const std::shared_ptr<Flight>& flight);

    AcquisitionState& state_;
    // The flight the link's thread has finished, until the window's thread
    // takes it; rules go one at a time, so there is at most one. Declared
    // before the worker, so it outlives the thread that writes it.
    std::mutex deliveredMutex_;
    std::shared_ptr<Flight> delivered_;
    LinkWorker worker_;
    std::deque<Pending> waiting_;
    std::shared_ptr<Flight> current_;
    bool atOnce_ = false;
    bool closed_ = false;
};

#include "acquisition/acquisition_tick.h"
#include "acquisition/run_control.h"
#include "device/analyser_link.h"
#include "device/analyser_open.h"
#include "device/link_transcript.h"
#include "device/simulated_bridge.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

// One analyser and the state of a window that counts on it.
struct Station {
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    SimulatedBridge analyser{time, SimulatedScene::Sample, 21};
    std::unique_ptr<AcquisitionState> state = std::make_unique<AcquisitionState>();

    Station()
    {
        analyser.RecordWritten(true);
        state->McaSettings.PresetTime = 300;
        PressOpenMca(*state, analyser);
        PressMcaStart(*state, analyser, QDateTime(QDate(2014, 1, 1), QTime(0, 5)));
    }
};

// A tick as the window runs it: tried out on a copy against the analyser,
// then applied to the state against the record.
void TickThroughRecord(AcquisitionState& state, UsbBridge& analyser)
{
    LinkTranscript transcript;
    {
        AcquisitionState copy(state);
        RecordingBridge recording(analyser, transcript);
        McaTick(copy, recording);
        recording.Finish();
    }
    ReplayBridge replay(transcript);
    McaTick(state, replay);
    EXPECT_FALSE(replay.Diverged());
}

void ExpectSameState(const AcquisitionState& a, const AcquisitionState& b, int tick)
{
    SCOPED_TRACE(tick);
    EXPECT_EQ(a.McaSpectrum, b.McaSpectrum);
    EXPECT_EQ(a.DeviceStatus.Bytes(), b.DeviceStatus.Bytes());
    EXPECT_EQ(a.Readouts.Edit1, b.Readouts.Edit1);
    EXPECT_EQ(a.Running, b.Running);
    EXPECT_EQ(a.Timer1Enabled, b.Timer1Enabled);
    EXPECT_EQ(a.RealTime, b.RealTime);
    EXPECT_EQ(a.LiveTime, b.LiveTime);
    EXPECT_EQ(a.CountRate, b.CountRate);
    EXPECT_EQ(a.Link.Lost, b.Link.Lost);
    EXPECT_EQ(a.DeviceHandles, b.DeviceHandles);
}

}  // namespace

// Whatever the analyser does (answers, falls silent, answers in halves, is
// pulled and plugged in again), a tick tried out and then applied from its
// record leaves the state and the analyser exactly as a tick that waited
// for every answer.
TEST(LinkReplay, ATickAppliedFromItsRecordIsTheTickItself)
{
    for (const SimulatedFault fault :
         {SimulatedFault::NoReply, SimulatedFault::ShortReply, SimulatedFault::Refusal, SimulatedFault::Unplugged}) {
        SCOPED_TRACE(int(fault));
        Station direct, recorded;
        for (int tick = 0; tick < 40 && direct.state->Timer1Enabled; ++tick) {
            const SimulatedFault now = tick >= 3 && tick < 6 ? fault : SimulatedFault::None;
            for (Station* s : {&direct, &recorded}) {
                s->analyser.SetFault(now);
                s->time->Advance(1s);
            }
            McaTick(*direct.state, direct.analyser);
            TickThroughRecord(*recorded.state, recorded.analyser);
            ExpectSameState(*direct.state, *recorded.state, tick);
            EXPECT_EQ(direct.analyser.OutOfStep, recorded.analyser.OutOfStep);
        }
        EXPECT_EQ(0, direct.state->Running) << "the run reached its preset";
        EXPECT_EQ(direct.analyser.Written(), recorded.analyser.Written());
    }
}

// A file read while a tick is under way changes the channel count the tick
// read for: its answers no longer fit and are dropped whole.
TEST(LinkReplay, AnswersToAQuestionTheStateNoLongerAsksAreDropped)
{
    auto time = std::make_shared<ManualTimeSource>();
    auto state = std::make_unique<AcquisitionState>();
    AnalyserLink link(*state, std::make_unique<SimulatedBridge>(time, SimulatedScene::Sample, 21));
    link.ApplyEachAtOnce(true);
    link.Submit([](AcquisitionState& st, UsbBridge& b) {
        PressOpenMca(st, b);
        return 0;
    });
    link.Submit([](AcquisitionState& st, UsbBridge& b) {
        PressMcaStart(st, b, QDateTime(QDate(2014, 1, 1), QTime(0, 5)));
        return 0;
    });
    time->Advance(2s);

    link.ApplyEachAtOnce(false);
    bool applied = false;
    link.Submit(
        [](AcquisitionState& st, UsbBridge& b) {
            McaTick(st, b);
            return 0;
        },
        [&](int) { applied = true; });
    state->ChannelCount = 1024;  // a file read meanwhile
    state->McaSpectrum.fill(7);
    link.Settle();
    EXPECT_FALSE(applied);
    EXPECT_EQ(7, state->McaSpectrum[2000]) << "nothing of the dropped reading was taken";
    EXPECT_EQ(1, state->Running);

    // The next tick asks for what the state now holds.
    time->Advance(2s);
    link.Submit(
        [](AcquisitionState& st, UsbBridge& b) {
            McaTick(st, b);
            return 0;
        },
        [&](int) { applied = true; });
    link.Settle();
    EXPECT_TRUE(applied);
    EXPECT_NE(7, state->McaSpectrum[100]);
}

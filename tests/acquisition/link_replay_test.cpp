#include "acquisition/acquisition_tick.h"
#include "acquisition/run_control.h"
#include "acquisition/sxfm_setup.h"
#include "device/analyser_link.h"
#include "device/analyser_open.h"
#include "device/channel_readout.h"
#include "device/link_transcript.h"
#include "device/simulated_bridge.h"
#include "state/acquisition_state.h"
#include "support/held_bridge.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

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

// A replay is taken only when it is the recorded run itself: a rule that
// asks one call fewer than recorded, one more, or another, has diverged.
TEST(LinkReplay, AReplayThatIsNotTheRecordCallForCallHasDiverged)
{
    Station station;
    station.time->Advance(1s);
    LinkTranscript recorded;
    {
        AcquisitionState copy(*station.state);
        RecordingBridge recording(station.analyser, recorded);
        McaTick(copy, recording);
        recording.Finish();
    }
    ASSERT_GT(recorded.Calls.size(), 3u);

    struct Case {
        const char* name;
        std::function<void(LinkTranscript&)> edit;
        bool diverged;
    };
    const Case cases[] = {
        {"the record itself", [](LinkTranscript&) {}, false},
        {"the replay asks a strict prefix of the record",
         [](LinkTranscript& t) { t.Calls.push_back(t.Calls.back()); }, true},
        {"the replay asks more than the record", [](LinkTranscript& t) { t.Calls.pop_back(); }, true},
        {"the replay asks another call",
         [](LinkTranscript& t) {
             for (LinkCall& c : t.Calls)
                 if (c.Op == LinkCall::Kind::Write) {
                     c.Text = "$R7;";
                     break;
                 }
         },
         true},
    };
    for (const Case& c : cases) {
        LinkTranscript transcript = recorded;
        c.edit(transcript);
        AcquisitionState state(*station.state);
        ReplayBridge replay(transcript);
        McaTick(state, replay);
        EXPECT_EQ(c.diverged, replay.Diverged()) << c.name;
    }
}

namespace {

struct LinkedStation {
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    std::unique_ptr<AcquisitionState> state = std::make_unique<AcquisitionState>();
    HeldBridge* held = nullptr;
    std::unique_ptr<AnalyserLink> link;

    LinkedStation()
    {
        auto bridge = std::make_unique<HeldBridge>(std::make_unique<SimulatedBridge>(time, SimulatedScene::Sample, 21));
        bridge->Inner().RecordWritten(true);
        held = bridge.get();
        link = std::make_unique<AnalyserLink>(*state, std::move(bridge));
        link->ApplyEachAtOnce(true);
        link->Submit([](AcquisitionState& st, UsbBridge& b) {
            PressOpenMca(st, b);
            return 0;
        });
        link->Submit([](AcquisitionState& st, UsbBridge& b) {
            PressMcaStart(st, b, QDateTime(QDate(2014, 1, 1), QTime(0, 5)));
            return 0;
        });
        link->ApplyEachAtOnce(false);
        time->Advance(2s);
        held->Inner().ClearWritten();
    }
    void Tick(bool* applied = nullptr)
    {
        link->SubmitTick(
            [](AcquisitionState& st, UsbBridge& b) {
                McaTick(st, b);
                return 0;
            },
            [applied](int) {
                if (applied)
                    *applied = true;
            });
    }
    void Stop()
    {
        link->Submit([](AcquisitionState& st, UsbBridge& b) {
            PressMcaStop(st, b);
            return 0;
        });
    }
    const std::vector<std::string>& Written() { return held->Inner().Written(); }
};

std::vector<std::string> WholeTick()
{
    std::vector<std::string> reads;
    for (int block = 1; block <= 16; ++block)
        reads.push_back("$R" + std::to_string(block) + ";");
    reads.push_back("$R0;");
    return reads;
}

}  // namespace

// A change that needs no exchange waits for the tick under way: the tick's
// reading is applied whole, then the change, and the next tick asks for
// what the state then holds.
TEST(LinkReplay, AChangeHandedOverWhileATickReadsTakesItsTurnAfterIt)
{
    LinkedStation s;
    bool applied = false;
    s.Tick(&applied);
    s.link->SubmitChange([](AcquisitionState& st) {
        st.ChannelCount = 1024;  // a file read
        st.McaSpectrum.fill(7);
        return 0;
    });
    EXPECT_NE(1024, s.state->ChannelCount) << "the change waits its turn";
    s.link->Settle();
    EXPECT_TRUE(applied) << "the tick's reading was not dropped";
    EXPECT_EQ(1024, s.state->ChannelCount);
    EXPECT_EQ(7, s.state->McaSpectrum[2000]) << "the change came after the reading";
    EXPECT_EQ(1, s.state->Running);
    EXPECT_NE(ReplayDivergedMessage, s.state->Readouts.Edit1.toStdString());

    s.time->Advance(2s);
    applied = false;
    s.Tick(&applied);
    s.link->Settle();
    EXPECT_TRUE(applied);
    EXPECT_NE(7, s.state->McaSpectrum[100]);
}

// A rule that does not ask the same twice is not taken silently: the state
// is the one its tried-out run left (what the analyser really did), and
// the status field says so.
TEST(LinkReplay, ARuleThatAsksOtherwiseWhenAppliedIsToldAndTheTriedOutRunKept)
{
    LinkedStation s;
    int runs = 0;
    s.link->Submit([&runs](AcquisitionState& st, UsbBridge& b) {
        ++runs;
        for (int i = 0; i < runs; ++i)
            ReadStatus(st, b);
        st.PollSum = float(runs);
        return runs;
    });
    s.link->Settle();
    EXPECT_EQ(2, runs);
    EXPECT_EQ(ReplayDivergedMessage, s.state->Readouts.Edit1.toStdString());
    EXPECT_EQ(1.0f, s.state->PollSum) << "the state of the run the analyser saw";
    EXPECT_EQ(std::vector<std::string>{"$R0;"}, s.Written());
}

// A command does not wait for the rest of a tick's reads: the tick gives
// way between two exchanges, nothing of it is applied, and a fresh tick
// follows the command.
TEST(LinkReplay, ATickGivesWayToACommandBetweenTwoExchanges)
{
    LinkedStation s;
    bool applied = false;
    s.held->HoldAt("$R3;");
    s.Tick(&applied);
    ASSERT_TRUE(s.held->WaitUntilHolding());
    s.link->Submit([](AcquisitionState& st, UsbBridge& b) {
        PressMcaClear(st, b);
        return 0;
    });
    EXPECT_FALSE(applied);
    s.held->Release();
    s.link->Settle();

    std::vector<std::string> expected{"$R1;", "$R2;", "$R3;", "$C;"};
    for (const std::string& read : WholeTick())
        expected.push_back(read);
    EXPECT_EQ(expected, s.Written()) << "three whole exchanges, the clear, then a whole fresh tick";
    EXPECT_TRUE(applied) << "the fresh tick was applied";
    EXPECT_EQ(1, s.state->Running);
}

// What the tick does once it has read the status (ending the run at its
// preset) is its own command and goes whole, whatever is queued meanwhile.
TEST(LinkReplay, ATickThatHasReadTheStatusIsNotCutShort)
{
    LinkedStation s;
    s.state->McaSettings.PresetTime = 10;  // 1 s: the next status ends the run
    s.held->HoldAt("$R0;");
    s.Tick();
    ASSERT_TRUE(s.held->WaitUntilHolding());
    s.Stop();
    s.held->Release();
    s.link->Settle();
    std::vector<std::string> expected = WholeTick();
    for (const std::string& read : WholeTick())
        if (read != "$R0;")
            expected.push_back(read);  // the final spectrum
    expected.push_back("$S;");          // the tick's stop
    expected.push_back("$S;");          // the command's
    EXPECT_EQ(expected, s.Written());
    EXPECT_EQ(0, s.state->Running);
}

// Closing drops queued ticks, cuts the one under way short and sends the
// commands queued behind it.
TEST(LinkReplay, ClosingSendsTheQueuedStopAndDropsTheTicks)
{
    LinkedStation s;
    s.held->HoldAt("$R2;");
    s.Tick();
    ASSERT_TRUE(s.held->WaitUntilHolding());
    s.Stop();
    s.Tick();
    std::thread release([&s] {
        std::this_thread::sleep_for(50ms);
        s.held->Release();
    });
    s.link->Close();
    release.join();
    EXPECT_EQ((std::vector<std::string>{"$R1;", "$R2;", "$S;"}), s.Written());
    EXPECT_FALSE(s.held->Inner().Analyser().Running());
    EXPECT_EQ(0, s.state->Running) << "the stop was applied too";
}

// The SXFM raw data file the state holds is a Qt object of the window's
// thread; the copies the link's thread works on never let it go there.
TEST(LinkReplay, TheRawDataFileIsReleasedOnTheWindowsThread)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("raw.bin"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    std::vector<QThread*> releasedOn;
    {
        LinkedStation s;
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(OpenRawDataFile(s.state->SxfmSettings, path));
            QObject::connect(s.state->SxfmSettings.RawDataFile.get(), &QObject::destroyed,
                             [&releasedOn] { releasedOn.push_back(QThread::currentThread()); });
            s.Tick();
            s.link->SubmitChange([](AcquisitionState& st) {
                CloseRawDataFile(st.SxfmSettings);
                return 0;
            });
            if (round % 2)
                s.link->Settle();
        }
        s.link->Close();
        CloseRawDataFile(s.state->SxfmSettings);
    }
    // A file a copy let go of on the link's thread waits for this thread.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(20u, releasedOn.size());
    for (QThread* thread : releasedOn)
        EXPECT_EQ(QThread::currentThread(), thread);
}

/*
 * Runs whole measurements through the main window against a simulated analyser whose time moves
 * only when a test advances it. Each link rule is applied at once, so a click or tick has finished
 * its exchanges when the call returns. Bench holds the window, a settable wall clock and a pointer
 * to the analyser for faults and recorded writes; Tick is one timer tick followed by ShowReadouts.
 * The tests cover a one-hour run to its preset, what Start resets, Start before Open, Stop and
 * Clear, a refused start and a silent analyser.
 */
#include "acquisition/acquisition_tick.h"
#include "device/simulated_bridge.h"
#include "display/plot_renderer.h"
#include "device/analyser_link.h"
#include "window/main_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// Wall clock used to stamp a start; a test sets now before a new start to see the header
// re-stamped.
class SettableClock final : public Clock {
public:
    QDateTime Now() const override { return now; }
    QDateTime now{QDate(2014, 1, 1), QTime(0, 5, 0)};
};

// The window against an in-process simulated analyser whose time runs only
// when a test advances it.
struct Bench {
    // Analyser time, separate from the wall clock; only Advance moves it, so a run's real time
    // follows the ticks exactly.
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    std::shared_ptr<SettableClock> clock = std::make_shared<SettableClock>();
    // Not owning: the window owns the bridge after the move, and this pointer lets tests set
    // faults and read the writes.
    SimulatedBridge* analyser = nullptr;
    std::unique_ptr<TForm1> form;

    Bench()
    {
        auto bridge = std::make_unique<SimulatedBridge>(time, SimulatedScene::Sample, 7);
        bridge->RecordWritten(true);
        analyser = bridge.get();
        form = std::make_unique<TForm1>(std::move(bridge), clock);
        // With this on, a click's exchanges with the analyser are finished when click() returns,
        // so results are checked on the next line.
        form->Link().ApplyEachAtOnce(true);
    }
    AcquisitionState& state() { return form->State(); }
    // One timer tick as the event loop delivers it.
    void Tick()
    {
        form->Timer1Timer();
        form->ShowReadouts();
    }
    // True when the command appears anywhere among the recorded writes.
    bool Sent(const std::string& command) const
    {
        const auto& w = analyser->Written();
        return std::find(w.begin(), w.end(), command) != w.end();
    }
};

}  // namespace

TEST(Measurement, OneHourFromOpenToTheFinishedSpectrum)
{
    Bench b;
    b.form->McaOpen->click();
    ASSERT_EQ(QStringLiteral("1"), b.form->Edit2->text());
    b.form->McaStart->click();
    ASSERT_TRUE(b.form->Timer1->isActive());
    EXPECT_EQ(1, b.state().Running);
    EXPECT_EQ(2014, b.state().ShownHeader.AcqYear());
    EXPECT_EQ(5, b.state().ShownHeader.AcqMinute());
    EXPECT_EQ(QStringLiteral("MCA"), b.state().ShownName);

    // Ten simulated seconds between ticks: an hour in 360 ticks.
    int ticks = 0;
    // The 400 cap ends the loop if the run never stops; at 10 s per tick the 3600 s preset is
    // reached on tick 360.
    while (b.form->Timer1->isActive() && ticks < 400) {
        b.time->Advance(10s);
        b.Tick();
        ++ticks;
        if (ticks == 180) {
            // RealTime is in tenths of a second: 180 ticks of 10 s are 1800 s, or 18000.
            EXPECT_EQ(18000, b.state().RealTime) << "half way";
            EXPECT_GT(b.state().CountRate, 0.0f) << "a running count has a rate";
        }
    }
    const AcquisitionState& s = b.state();
    EXPECT_EQ(360, ticks) << "the tick that reaches the preset ends the run";
    EXPECT_TRUE(b.Sent("$S;"));
    EXPECT_EQ(0, s.Running);
    EXPECT_FALSE(b.form->Timer1->isActive());
    EXPECT_EQ(36000, s.RealTime) << "the finished run shows its preset as real time";
    // The check repeats the window's arithmetic: status real time over ten minus event count times
    // 1.8 times 0.00001, truncated to an int.
    const long double dead = (long double)s.DeviceStatus.StatusEventCount() * 1.8f * 0.00001L;
    EXPECT_EQ(std::int32_t(s.DeviceStatus.StatusRealTime() / 10 - dead), s.LiveTime);
    EXPECT_LT(s.LiveTime, 36000);
    EXPECT_EQ(QStringLiteral("  3600.0"), RunFigureTexts(s)[1]) << "sec.RT";

    // A new start re-stamps the date and time and runs again.
    b.clock->now = QDateTime(QDate(2014, 2, 3), QTime(9, 41, 30));
    b.form->McaStart->click();
    EXPECT_EQ(2, b.state().ShownHeader.AcqMonth());
    EXPECT_EQ(3, b.state().ShownHeader.AcqDay());
    EXPECT_EQ(9, b.state().ShownHeader.AcqHour());
    EXPECT_EQ(30, b.state().ShownHeader.AcqSecond());
    EXPECT_TRUE(b.form->Timer1->isActive());
}

TEST(Measurement, StartClearsTheActivityResultsAndItsRois)
{
    Bench b;
    b.form->McaOpen->click();
    b.state().BqValid = 1;
    // ROIs 1 and 2 are the ones Start clears; ROI 3 is set to show the rest are left as they were.
    b.state().RoiTable[1].On = 1;
    b.state().RoiTable[2].On = 1;
    b.state().RoiTable[3].On = 1;
    b.form->McaStartClick();
    EXPECT_EQ(0, b.state().BqValid);
    EXPECT_EQ(0, b.state().RoiTable[1].On);
    EXPECT_EQ(0, b.state().RoiTable[2].On);
    EXPECT_EQ(1, b.state().RoiTable[3].On) << "other ROIs stay";
}

TEST(Measurement, StartBeforeOpenOpensTheAnalyser)
{
    Bench b;
    b.form->McaStartClick();
    b.form->ShowReadouts();
    // Start with nothing open opens the analyser first: one analyser is found and the run begins.
    EXPECT_EQ(1, b.state().DeviceCount);
    EXPECT_EQ(QStringLiteral("1"), b.form->Edit1->text());
    EXPECT_EQ(1, b.state().Running);
}

TEST(Measurement, StopAndClear)
{
    Bench b;
    b.form->McaOpen->click();
    // With 2048 channels in use, channel 3000 lies beyond them, so Clear must leave its 77 alone.
    b.state().ChannelCount = 2048;
    b.form->McaStart->click();
    b.time->Advance(60s);
    b.Tick();
    ASSERT_GT(b.state().McaSpectrum[600], 0);

    b.state().McaSpectrum[3000] = 77;  // beyond the channels in use
    b.form->McaClear->click();
    EXPECT_EQ(0, *std::max_element(b.state().McaSpectrum.begin(), b.state().McaSpectrum.begin() + 2048));
    EXPECT_EQ(77, b.state().McaSpectrum[3000]);
    EXPECT_TRUE(b.form->Timer1->isActive()) << "clear does not stop the run";

    b.form->McaStop->click();
    EXPECT_EQ(0, b.state().Running);
    EXPECT_FALSE(b.form->Timer1->isActive());

    // A refused stop leaves the run going.
    b.form->McaStart->click();
    // The analyser refuses the stop, so Running and the timer must stay as they were.
    b.analyser->SetFault(SimulatedFault::Refusal);
    b.form->McaStop->click();
    EXPECT_EQ(1, b.state().Running);
    EXPECT_TRUE(b.form->Timer1->isActive());
}

TEST(Measurement, RefusedStartLeavesTheTimerOff)
{
    Bench b;
    b.form->McaOpen->click();
    // A start whose reply begins with the wrong byte is refused: Running stays 0 and the timer
    // never starts.
    b.analyser->SetFault(SimulatedFault::WrongFirstByte);
    b.form->McaStart->click();
    EXPECT_EQ(0, b.state().Running);
    EXPECT_FALSE(b.form->Timer1->isActive());
}

TEST(Measurement, SilentAnalyserIsReportedAndTheRunGoesOn)
{
    Bench b;
    b.form->McaOpen->click();
    b.form->McaStart->click();
    b.time->Advance(10s);
    b.Tick();
    // Text typed into the status field is kept in Readouts and must come back once the analyser
    // answers again.
    b.state().Readouts.Edit1 = QStringLiteral("soil 17");  // typed by the operator
    b.form->ShowReadouts();
    const std::int32_t realTimeBefore = b.state().RealTime;

    b.analyser->SetFault(SimulatedFault::NoReply);
    const auto before = b.time->Now();
    b.Tick();
    // A silent tick costs at most one 1000 ms wait on analyser time, not one wait per read.
    EXPECT_LE(b.time->Now() - before, std::chrono::milliseconds(1000)) << "one time limit per tick";
    EXPECT_EQ(QStringLiteral("Error ! MCA no reply"), b.form->Edit1->text());
    EXPECT_EQ(1, b.state().Running);
    EXPECT_TRUE(b.form->Timer1->isActive()) << "the run goes on trying";
    // Without a reply, the figures stay those of the last status received.
    EXPECT_EQ(realTimeBefore, b.state().RealTime) << "figures of the last status received";
    b.Tick();
    EXPECT_EQ(QStringLiteral("Error ! MCA no reply"), b.form->Edit1->text());

    b.analyser->SetFault(SimulatedFault::None);
    b.time->Advance(10s);
    b.Tick();
    EXPECT_EQ(QStringLiteral("soil 17"), b.form->Edit1->text()) << "what was there comes back";
    EXPECT_GT(b.state().RealTime, realTimeBefore);
}

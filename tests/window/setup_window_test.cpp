/*
 * Drives the MCA and SXFM set-up dialogs on the main window against a simulated analyser whose
 * time moves only when `Tick` advances it. Each test checks the commands written to the analyser,
 * the settings stored in the acquisition state, and how the poll timer behaves. An MCA run ends
 * when its preset is reached or when the real time stands still for `StallLimitMs`. An SXFM run
 * never ends by itself and counts its completed scans instead.
 */
#include "acquisition/stalled_run.h"
#include "device/simulated_bridge.h"
#include "display/plot_renderer.h"
#include "device/analyser_link.h"
#include "window/main_window.h"
#include "window/mca_setup_dialog.h"
#include "window/sxfm_setup_dialog.h"
#include "window/with_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

using namespace std::chrono_literals;

struct FixedClock final : Clock {
    QDateTime Now() const override { return QDateTime(QDate(2014, 1, 1), QTime(0, 5, 0)); }
};

// The window against the simulated analyser, whose time runs only when a
// test advances it; the analyser is opened with "OpenMCA".
struct OpenWindow {
    // Shared with the bridge; no time passes unless `Tick` advances it.
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    // Owned by the window once the bridge is moved in; valid for as long as `form` lives.
    SimulatedBridge* analyser = nullptr;
    std::unique_ptr<TForm1> form;

    OpenWindow()
    {
        auto bridge = std::make_unique<SimulatedBridge>(time, SimulatedScene::Sample, 11);
        // Keeps every command sent, so `Sent` and `Written` can inspect them.
        bridge->RecordWritten(true);
        // Taken before the move, because `bridge` is empty afterwards.
        analyser = bridge.get();
        form = std::make_unique<TForm1>(std::move(bridge), std::make_shared<FixedClock>());
        form->Link().ApplyEachAtOnce(true);
        form->McaOpen->click();
    }
    AcquisitionState& state() { return form->State(); }
    // Time moves first, so the poll sees the elapsed interval. The timer handler is then called by
    // hand, and the readouts are refreshed as a real tick would do.
    void Tick(std::chrono::microseconds step)
    {
        time->Advance(step);
        form->Timer1Timer();
        form->ShowReadouts();
    }
    // Searches the whole log, so a command sent at any earlier point counts.
    bool Sent(const std::string& command) const
    {
        const auto& w = analyser->Written();
        return std::find(w.begin(), w.end(), command) != w.end();
    }
};

}  // namespace

TEST(SetUpWindow, ATenSecondRunOf1024ChannelsEndsByItself)
{
    OpenWindow w;
    WithDialog<TXMCA1SetUp>(w.form->Button10, [](TXMCA1SetUp& d) {
        d.PresetRT->setText(QStringLiteral("10"));
        d.m1024ch->setChecked(true);
        d.SpcLabel1->setText(QStringLiteral("soil 17"));
        d.OkButton->click();
    });
    // The preset is held in tenths of a second: 10 s entered is sent as `$P100;` and stored as
    // 100.
    EXPECT_TRUE(w.Sent("$P100;"));
    EXPECT_TRUE(w.Sent("$M8;"));
    EXPECT_EQ(100, w.state().PresetTime);
    EXPECT_EQ(1024, w.state().ChannelCount);
    EXPECT_EQ(QStringLiteral("soil 17"), w.state().ShownHeader.DataComment());

    w.form->McaStart->click();
    ASSERT_TRUE(w.form->Timer1->isActive());
    // The loop is capped at 30 ticks, so a run that never ends fails the test instead of hanging
    // it.
    int ticks = 0;
    while (w.form->Timer1->isActive() && ticks < 30) {
        w.Tick(1s);
        ++ticks;
    }
    EXPECT_EQ(10, ticks);
    EXPECT_EQ(w.analyser->Written().back(), "$S;");
    EXPECT_EQ(0, w.state().Running);
    // Element 1 of the run figures is the real time in seconds, right-aligned to eight characters.
    EXPECT_EQ(QStringLiteral("    10.0"), RunFigureTexts(w.state())[1]) << "sec.RT";
    EXPECT_EQ(100, w.state().ShownHeader.HeaderPreset());
    EXPECT_EQ(1024, w.state().ShownHeader.HeaderChannels());
    EXPECT_EQ(QStringLiteral("soil 17"), w.state().ShownHeader.DataComment()) << "the run keeps its label";
    const auto& spectrum = w.state().McaSpectrum;
    // Counts arrived in the 1024 channels in use.
    EXPECT_GT(std::accumulate(spectrum.begin(), spectrum.begin() + 1024, 0), 0);
}

TEST(SetUpWindow, ARunWhoseAnalyserStopsShortOfThePresetIsEnded)
{
    OpenWindow w;
    // The SXFM set-up gives the analyser a one-second preset; the program's
    // MCA preset stays one hour.
    WithDialog<TSXFMSetUp>(w.form->Button7, [](TSXFMSetUp& d) { d.OkButton->click(); });
    ASSERT_TRUE(w.Sent("$P10;"));
    w.form->McaStart->click();

    int ticks = 0;
    // Ticks of 100 ms, capped at 200 so a run that never ends cannot loop forever.
    while (w.form->Timer1->isActive() && ticks < 200) {
        w.Tick(100ms);
        ++ticks;
    }
    // One second of counting, then five seconds of a standing real time.
    EXPECT_EQ(10 + StallLimitMs / 100, ticks);
    EXPECT_EQ(w.analyser->Written().back(), "$S;");
    EXPECT_EQ(0, w.state().Running);
    EXPECT_EQ(QString::fromLatin1(StalledRunMessage), w.form->Edit1->text());
    // In tenths: a real time of 10 is the one second the analyser counted, short of the program's
    // preset.
    EXPECT_EQ(10, w.state().RealTime) << "the real time reached, not the preset";
    EXPECT_LE(w.state().LiveTime, 10);

    // A run that keeps counting is not ended however slowly it is polled.
    w.state().McaSettings.PresetTime = 36000;
    WithDialog<TXMCA1SetUp>(w.form->Button10, [](TXMCA1SetUp& d) { d.OkButton->click(); });
    w.form->McaStart->click();
    for (int i = 0; i < 100; ++i)
        w.Tick(10ms);
    EXPECT_EQ(1, w.state().Running);
}

TEST(SetUpWindow, SxfmSetUpOnTheWindow)
{
    OpenWindow w;
    // Although the state was at 4096 channels, the dialog opens at 2048. After Cancel, the channel
    // count follows the SXFM settings, but the unconfirmed interval of 250 is dropped.
    w.state().ChannelCount = 4096;
    WithDialog<TSXFMSetUp>(w.form->Button7, [](TSXFMSetUp& d) {
        EXPECT_TRUE(d.MemSize2048->isChecked());
        d.DispRefTimer->setText(QStringLiteral("250"));
        d.CancelButton->click();
    });
    EXPECT_EQ(2048, w.state().ChannelCount);
    EXPECT_EQ(2048, w.state().SxfmSettings.Channels);
    EXPECT_EQ(100, w.form->Timer1->interval());

    WithDialog<TSXFMSetUp>(w.form->Button7, [](TSXFMSetUp& d) {
        d.DispRefTimer->setText(QStringLiteral("250"));
        d.OkButton->click();
    });
    // OK applies the display refresh value as `Timer1`'s interval in milliseconds.
    EXPECT_EQ(250, w.form->Timer1->interval());
    w.form->McaStart->click();
    EXPECT_TRUE(w.form->Timer1->isActive());
    EXPECT_EQ(250, w.form->Timer1->interval()) << "MCA runs poll at the SXFM interval too";
}

TEST(SetUpWindow, AnSxfmRunCountsItsScans)
{
    OpenWindow w;
    WithDialog<TSXFMSetUp>(w.form->Button7, [](TSXFMSetUp& d) {
        d.MemSize1024->setChecked(true);
        d.SXFMPreSetTime->setText(QStringLiteral("20"));  // 2 s scans
        d.OkButton->click();
    });
    w.state().RoiTable[0] = {1, 1, {'C', 's'}, 300, 360, int(ColorRed), 0, 0};
    w.form->SxfmStart->click();
    ASSERT_TRUE(w.form->Timer1->isActive());
    EXPECT_EQ(0, w.state().AcqMode);

    for (int i = 0; i < 10; ++i)
        w.Tick(500ms);
    // Ten ticks of 500 ms make 5 s, which holds two whole 2 s scans.
    EXPECT_EQ(QStringLiteral("2"), w.form->Edit4->text()) << "two 2 s scans in 5 s";
    EXPECT_GT(w.state().CountRate, 0.0f);
    EXPECT_TRUE(w.form->Timer1->isActive()) << "an SXFM run never ends by itself";
    // The axis labels give the first and last of the 1024 channels.
    EXPECT_EQ(QStringLiteral("0ch"), w.form->Label1->text());
    EXPECT_EQ(QStringLiteral("1023ch"), w.form->Label2->text());

    // "TestRun" is read by nothing.
    w.analyser->ClearWritten();
    w.form->CheckBox1->click();
    EXPECT_TRUE(w.analyser->Written().empty());
    EXPECT_EQ(QStringLiteral("2"), w.form->Edit4->text());

    w.form->SxfmClear->click();
    // Clearing resets the scan count and empties the first 1024 channels.
    EXPECT_EQ(QStringLiteral("0"), w.form->Edit4->text());
    EXPECT_EQ(0, *std::max_element(w.state().McaSpectrum.begin(), w.state().McaSpectrum.begin() + 1024));
    w.Tick(2s);
    EXPECT_EQ(QStringLiteral("1"), w.form->Edit4->text());

    w.analyser->ClearWritten();
    w.form->SxfmStop->click();
    // Stopping a run writes exactly one command.
    EXPECT_EQ(std::vector<std::string>{"$S;"}, w.analyser->Written());
    EXPECT_FALSE(w.form->Timer1->isActive());
    w.analyser->ClearWritten();
    w.form->SxfmStop->click();
    EXPECT_TRUE(w.analyser->Written().empty()) << "Abort without a run sends nothing";
}

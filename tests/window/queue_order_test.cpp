/*
 * Checks that two controls pressed one after the other end the same whether each link rule is
 * applied at once or the first control is still in an exchange when the second is pressed. Window
 * builds a counting window with a chosen preset, a spectrum in Mem1 and a spectrum file to read.
 * Pairs lists each pair with its set-up, the write to hold at, its two controls and what it must
 * end with. RunPair runs one pair either way and returns Outcome's state lines with every command
 * written, and the test compares the two runs line by line and command by command.
 */
#include "device/analyser_link.h"
#include "files/spectrum_files.h"
#include "support/held_bridge.h"
#include "window/main_window.h"
#include "window/mca_setup_dialog.h"
#include "window/profile_dialog.h"
#include "window/with_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Fixed wall clock, so anything stamped from it is equal in both runs of a pair.
struct FixedClock final : Clock {
    QDateTime Now() const override { return QDateTime(QDate(2014, 1, 1), QTime(0, 5, 0)); }
};

// What Mem1 holds, and the file "ReadSpec" reads, at channel 100.
constexpr std::int32_t StoredCount = 1100;

// The window counting on an analyser whose link can be held up in the
// middle of an exchange, with a spectrum in Mem1 and a spectrum file to read.
struct Window {
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    HeldBridge* link = nullptr;
    std::unique_ptr<TForm1> form;
    // Declared before source and saved, whose initialisers call folder.filePath; members
    // initialise in declaration order.
    QTemporaryDir folder;
    QString source = folder.filePath(QStringLiteral("sample.dat"));
    QString saved = folder.filePath(QStringLiteral("saved.dat"));

    explicit Window(int presetSeconds)
    {
        auto bridge = std::make_unique<HeldBridge>(std::make_unique<SimulatedBridge>(time, SimulatedScene::Sample, 3));
        bridge->Inner().RecordWritten(true);
        link = bridge.get();
        form = std::make_unique<TForm1>(std::move(bridge), std::make_shared<FixedClock>());
        form->Timer1->blockSignals(true);  // the test drives the ticks itself
        // The save dialog kind gets saved and every other kind gets source, so ReadSpec and
        // SaveSpec run without a file dialog.
        form->FileChooser = [this](FileDialogKind kind) { return kind == FileDialogKind::SaveDialog1 ? saved : source; };
        form->McaOpen->click();
        form->Link().Settle();
        // Button10 opens the set-up dialog and WithDialog runs the lambda on it, so the preset is
        // typed and accepted with Ok; Settle lets the link finish before Start.
        WithDialog<TXMCA1SetUp>(form->Button10, [presetSeconds](TXMCA1SetUp& d) {
            d.PresetRT->setText(QString::number(presetSeconds));
            d.OkButton->click();
        });
        form->Link().Settle();
        form->McaStart->click();
        form->Link().Settle();
        // Two seconds of analyser time and one tick give a first reading before any pair begins.
        time->Advance(2s);
        form->Timer1Timer();
        form->Link().Settle();

        AcquisitionState& s = form->State();
        // Mem1 holds StoredCount only at channel 100 under its own name, so showing it is
        // recognised by both.
        s.Mem1Spectrum.fill(0);
        s.Mem1Spectrum[100] = StoredCount;
        s.Mem1Header.SetHeaderChannels(2048);
        s.Mem1Name = QStringLiteral("kept.dat");
        // A separate state with StoredCount at channel 100 is saved as the file ReadSpec reads.
        AcquisitionState file;
        file.McaSpectrum[100] = StoredCount;
        EXPECT_TRUE(SaveShownSpectrum(file, source));
        link->Inner().ClearWritten();
    }
};

// What the window ends with that the pairs below can change.
std::vector<std::string> Outcome(Window& w)
{
    const AcquisitionState& s = w.form->State();
    const RoiTabControls& tab = s.Readouts.RoiTab;
    // Formats one "name=value" line; if constexpr picks the QString branch or std::to_string per
    // value type, so each branch is compiled only for types it fits.
    auto line = [](const char* name, const auto& value) {
        if constexpr (std::is_convertible_v<decltype(value), QString>)
            return std::string(name) + "=" + QString(value).toStdString();
        else
            return std::string(name) + "=" + std::to_string(value);
    };
    std::vector<std::string> out{
        line("running", s.Running),
        line("timer", int(s.Timer1Enabled)),
        line("preset", s.PresetTime),
        line("set-up preset", s.McaSettings.PresetTime),
        line("shown", s.ShownName),
        line("shown channel 100", s.McaSpectrum[100]),
        line("channels", s.ChannelCount),
        line("status field", s.Readouts.Edit1),
        line("roi chosen", tab.ROINoSelect),
        line("roi low field", tab.EditROILow),
        line("analyser counts", int(w.link->Inner().Analyser().Running())),
    };
    // One line per ROI low channel, so a click written into the wrong ROI makes the two runs
    // differ.
    for (int i = 0; i < RoiCount; ++i)
        out.push_back(line(("roi " + std::to_string(i) + " low").c_str(), s.RoiTable[size_t(i)].LowCh));
    return out;
}

struct Pair {
    const char* name;
    int presetSeconds = 3600;
    std::function<void(Window&)> prepare;  // before the first control, applied at once
    std::string holdAt;                    // the write held; empty: the first control's first
    // Pressed first; in the held run the link stops inside its exchange.
    std::function<void(Window&)> first;
    // Pressed while the first control's exchange is held.
    std::function<void(Window&)> then;
    // True when then ends with the window closed; closing waits for the held exchange, so the
    // release must come from another thread.
    bool closes = false;
    // What the pair must end with, whichever way it ran.
    std::function<void(Window&)> expect;
};

// Types the preset into the set-up dialog and accepts it with Ok; used as a pair's second control.
void SetUpPreset(Window& w, int seconds)
{
    WithDialog<TXMCA1SetUp>(w.form->Button10, [seconds](TXMCA1SetUp& d) {
        d.PresetRT->setText(QString::number(seconds));
        d.OkButton->click();
    });
}

std::vector<Pair> Pairs()
{
    // The first pair uses a 10 s preset and advances 10 s in prepare, so the held tick is the one
    // that reaches the preset; it is held at the "$R0;" write while Ok is pressed.
    return {
        {"a tick at the preset, then set-up Ok", 10, [](Window& w) { w.time->Advance(10s); }, "$R0;",
         [](Window& w) { w.form->Timer1Timer(); }, [](Window& w) { SetUpPreset(w, 3600); }, false,
         [](Window& w) {
             EXPECT_EQ(0, w.form->State().Running) << "the tick ended the run";
             EXPECT_FALSE(w.link->Inner().Analyser().Running());
             EXPECT_EQ(36000, w.form->State().McaSettings.PresetTime);
         }},
        {"Clear, then Mem1", 3600, {}, "", [](Window& w) { w.form->McaClear->click(); },
         [](Window& w) { w.form->Mem1Spec->click(); }, false,
         [](Window& w) {
             EXPECT_EQ("kept.dat", w.form->State().ShownName.toStdString());
             EXPECT_EQ(StoredCount, w.form->State().McaSpectrum[100]) << "Mem1 is shown as it holds";
         }},
        {"Clear, then ReadSpec, then SaveSpec", 3600, {}, "", [](Window& w) { w.form->McaClear->click(); },
         [](Window& w) {
             w.form->ReadSpec->click();
             w.form->SaveSpec->click();
         },
         false,
         [](Window& w) {
             AcquisitionState read;
             // The saved file is read back into a fresh state, so the check rests on the file and
             // not on what the window shows.
             ASSERT_EQ(ReadOutcome::Accepted, LoadSpectrumFile(read, w.saved, SpectrumSource::Mca));
             EXPECT_EQ(StoredCount, read.McaSpectrum[100]) << "the spectrum read is the one saved";
         }},
        {"MCA, then Mem1", 3600, {}, "", [](Window& w) { w.form->McaMem->click(); },
         [](Window& w) { w.form->Mem1Spec->click(); }, false,
         [](Window& w) { EXPECT_EQ(StoredCount, w.form->State().McaSpectrum[100]); }},
        {"a plot click with L_Ch checked, then another ROI chosen", 3600,
         [](Window& w) {
             // The ROI tab is made current and ROI 1 chosen before the click, so the click's
             // channel must land in ROI 1 although ROI 3 is chosen while it is under way.
             w.form->AXFM->setCurrentWidget(w.form->ROISet);
             w.form->ROINoSelect->setCurrentIndex(1);
             // Checked as the box shows it, without its own handler (which
             // would write the cursor channel and uncheck it at once).
             const QSignalBlocker quiet(w.form->ROILowCh);
             w.form->ROILowCh->setChecked(true);
         },
         "", [](Window& w) { w.form->PaintBox1MouseDown(Qt::LeftButton, 200, 50); },
         [](Window& w) { w.form->ROINoSelect->setCurrentIndex(3); }, false,
         [](Window& w) {
             const AcquisitionState& s = w.form->State();
             EXPECT_GT(s.RoiTable[1].LowCh, 0) << "the click set the ROI chosen when clicking";
             EXPECT_EQ(0, s.RoiTable[3].LowCh);
             EXPECT_EQ(3, s.Readouts.RoiTab.ROINoSelect);
             EXPECT_EQ(3, w.form->ROINoSelect->currentIndex());
         }},
        // Typing and a profile chosen wait their turn too: their text is the
        // last word in the status field, and nothing typed is taken back.
        {"Clear, then typing into Edit2", 3600, {}, "", [](Window& w) { w.form->McaClear->click(); },
         [](Window& w) {
             w.form->Edit2->selectAll();
             QTest::keyClicks(w.form->Edit2, QStringLiteral("typed"));
         },
         false,
         [](Window& w) {
             EXPECT_EQ("typed", w.form->State().Readouts.Edit2.toStdString());
             EXPECT_EQ("typed", w.form->Edit2->text().toStdString());
         }},
        {"Clear, then Profiles... back to the built-in factors", 3600, {}, "",
         [](Window& w) { w.form->McaClear->click(); },
         [](Window& w) {
             // A default ProfileAnswer is returned without a dialog; the expectation reads it as a
             // return to the built-in factors.
             w.form->ProfileChooser = [](const ProfileAnswer&) { return std::optional<ProfileAnswer>(ProfileAnswer{}); };
             w.form->Profiles1->trigger();
         },
         false,
         [](Window& w) {
             EXPECT_FALSE(w.form->State().ChosenProfile);
             EXPECT_EQ("Built-in factors from the next Bq Calic", w.form->State().Readouts.Edit1.toStdString());
         }},
        {"Stop, then Exit", 3600, {}, "", [](Window& w) { w.form->McaStop->click(); },
         [](Window& w) { w.form->Exit1->trigger(); }, true,
         [](Window& w) { EXPECT_FALSE(w.link->Inner().Analyser().Running()) << "the stop reached the analyser"; }},
        {"Stop, then closing the window", 3600, {}, "", [](Window& w) { w.form->McaStop->click(); },
         [](Window& w) { w.form->close(); }, true,
         [](Window& w) { EXPECT_FALSE(w.link->Inner().Analyser().Running()) << "the stop reached the analyser"; }},
    };
}

// One run of a pair: Outcome's lines and every command written, in order.
struct PairRun {
    std::vector<std::string> outcome;
    std::vector<std::string> written;
};

PairRun RunPair(const Pair& pair, bool held)
{
    // Each run builds a fresh window, so both runs of a pair start from the same state.
    Window w(pair.presetSeconds);
    if (pair.prepare)
        pair.prepare(w);
    // prepare's exchanges are settled before the writes are cleared, so they stay out of the
    // comparison.
    w.form->Link().Settle();
    w.link->Inner().ClearWritten();
    if (!held) {
        // Here first finishes all its exchanges before then is pressed.
        w.form->Link().ApplyEachAtOnce(true);
        pair.first(w);
        pair.then(w);
    } else {
        // An empty holdAt holds the link at its next write, the first control's first; otherwise
        // at the write named.
        if (pair.holdAt.empty())
            w.link->Hold();
        else
            w.link->HoldAt(pair.holdAt);
        pair.first(w);
        EXPECT_TRUE(w.link->WaitUntilHolding()) << "the first control's exchange is under way";
        if (pair.closes) {
            // Closing waits for the exchange held; it is let go meanwhile.
            std::thread release([&w] {
                std::this_thread::sleep_for(50ms);
                w.link->Release();
            });
            pair.then(w);
            release.join();
        } else {
            // then is pressed while the link is still held; after the release Settle lets both
            // controls' exchanges finish.
            pair.then(w);
            w.link->Release();
        }
        w.form->Link().Settle();
    }
    pair.expect(w);
    // Besides the pair's own expectation, no run may end with ReplayDivergedMessage in the status
    // field.
    EXPECT_NE(ReplayDivergedMessage, w.form->State().Readouts.Edit1.toStdString());
    return {Outcome(w), w.link->Inner().Written()};
}

}  // namespace

// Each pair of controls, pressed quickly one after the other, ends the same
// whether every rule is applied at once or the first is still talking to
// the analyser when the second is pressed: the same state, and the same
// bytes to the analyser in the same order.
TEST(QueueOrder, APairEndsTheSameWhetherTheLinkIsFreeOrHeld)
{
    for (const Pair& pair : Pairs()) {
        SCOPED_TRACE(pair.name);
        // Each run sits in a lambda called at once, so its SCOPED_TRACE labels only that run's
        // failures.
        const PairRun atOnce = [&] {
            SCOPED_TRACE("applied at once");
            return RunPair(pair, false);
        }();
        const PairRun held = [&] {
            SCOPED_TRACE("link held mid-exchange");
            return RunPair(pair, true);
        }();
        EXPECT_EQ(atOnce.outcome, held.outcome) << pair.name;
        EXPECT_EQ(atOnce.written, held.written) << pair.name;
        // A held run that wrote nothing would make the command comparison empty, so at least one
        // command must have gone out.
        EXPECT_FALSE(held.written.empty()) << pair.name;
    }
}

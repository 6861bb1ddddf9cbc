#include "device/analyser_link.h"
#include "support/held_bridge.h"
#include "window/main_window.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

struct FixedClock final : Clock {
    QDateTime Now() const override { return QDateTime(QDate(2014, 1, 1), QTime(0, 5, 0)); }
};

// The window with a running count, on an analyser whose link a test can
// hold up in the middle of an exchange.
struct HeldWindow {
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    HeldBridge* link = nullptr;
    std::unique_ptr<TForm1> form;

    HeldWindow()
    {
        auto bridge = std::make_unique<HeldBridge>(std::make_unique<SimulatedBridge>(time, SimulatedScene::Sample, 3));
        bridge->Inner().RecordWritten(true);
        link = bridge.get();
        form = std::make_unique<TForm1>(std::move(bridge), std::make_shared<FixedClock>());
        form->McaOpen->click();
        form->Link().Settle();  // "Start" is enabled by the analyser's answer
        form->McaStart->click();
        form->Link().Settle();
        time->Advance(2s);
        form->Timer1Timer();  // a first reading to show
        form->Link().Settle();
        link->Inner().ClearWritten();
    }
    const std::vector<std::string>& Written() { return link->Inner().Written(); }
};

}  // namespace

TEST(LinkThreadWindow, WhileATickReadsTheWindowGoesOnAndACommandWaitsForTheReads)
{
    HeldWindow w;
    const Spectrum shown = w.form->State().McaSpectrum;
    ASSERT_EQ(1, w.form->State().Running);
    ASSERT_GT(std::count_if(shown.begin(), shown.end(), [](std::int32_t c) { return c > 0; }), 0);
    w.time->Advance(2s);
    w.link->Hold();
    w.form->Timer1Timer();
    ASSERT_TRUE(w.link->WaitUntilHolding()) << "the tick's first read is under way";

    // The window's thread is free: more timer events start nothing, and a
    // click is taken but its command waits.
    for (int i = 0; i < 3; ++i)
        w.form->Timer1Timer();
    w.form->McaStop->click();
    EXPECT_TRUE(w.Written().empty());
    EXPECT_EQ(shown, w.form->State().McaSpectrum) << "nothing of the reading is shown before it is whole";
    EXPECT_EQ(1, w.form->State().Running);

    w.link->Release();
    w.form->Link().Settle();
    std::vector<std::string> expected;
    for (int block = 1; block <= 16; ++block)
        expected.push_back("$R" + std::to_string(block) + ";");
    expected.push_back("$R0;");
    expected.push_back("$S;");
    EXPECT_EQ(expected, w.Written()) << "one tick's reads, whole, then the stop";
    EXPECT_NE(shown, w.form->State().McaSpectrum) << "the new reading is shown";
    EXPECT_EQ(0, w.form->State().Running);
}

TEST(LinkThreadWindow, ClosingWhileATickReadsEndsWithoutApplyingIt)
{
    HeldWindow w;
    const Spectrum shown = w.form->State().McaSpectrum;
    w.time->Advance(2s);
    w.link->Hold();
    w.form->Timer1Timer();
    ASSERT_TRUE(w.link->WaitUntilHolding());
    w.form->close();
    w.link->Release();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, w.form->State().McaSpectrum) << "the spectrum shown is kept";
    w.form.reset();  // the link's thread ends with the window
}

#include "device/analyser_link.h"
#include "support/held_bridge.h"
#include "window/main_window.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
        form->Timer1->blockSignals(true);  // the test drives the ticks itself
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

TEST(LinkThreadWindow, WhileATickReadsTheWindowGoesOnAndACommandCutsTheReadsShort)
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
    // click is taken; its command waits for the exchange under way only.
    for (int i = 0; i < 3; ++i)
        w.form->Timer1Timer();
    w.form->McaStop->click();
    EXPECT_TRUE(w.Written().empty());
    EXPECT_EQ(shown, w.form->State().McaSpectrum) << "nothing of the reading is shown before it is whole";
    EXPECT_EQ(1, w.form->State().Running);

    w.link->Release();
    w.form->Link().Settle();
    EXPECT_EQ((std::vector<std::string>{"$R1;", "$S;"}), w.Written())
        << "the exchange under way, then the stop; the tick's other reads are not sent, and no tick follows a stop";
    EXPECT_EQ(shown, w.form->State().McaSpectrum) << "nothing of the reading cut short is shown";
    EXPECT_EQ(0, w.form->State().Running);
    EXPECT_FALSE(w.form->Timer1->isActive());
}

// A command that leaves the run going (the cursor) is followed by the
// status at once and a fresh whole tick.
TEST(LinkThreadWindow, AfterAClickDuringATickAFreshTickFollows)
{
    HeldWindow w;
    const Spectrum shown = w.form->State().McaSpectrum;
    w.time->Advance(2s);
    w.link->HoldAt("$R5;");
    w.form->Timer1Timer();
    ASSERT_TRUE(w.link->WaitUntilHolding());
    w.form->PaintBox1MouseDown(Qt::LeftButton, 200, 50);
    w.link->Release();
    w.form->Link().Settle();

    const std::vector<std::string>& written = w.Written();
    ASSERT_GE(written.size(), 7u);
    EXPECT_EQ((std::vector<std::string>{"$R1;", "$R2;", "$R3;", "$R4;", "$R5;"}),
              std::vector<std::string>(written.begin(), written.begin() + 5));
    EXPECT_EQ('$', written[5][0]) << "the cursor command";
    EXPECT_NE("$R6;", written[5]);
    EXPECT_EQ("$R0;", written[6]) << "the status read at once";
    EXPECT_EQ("$R0;", written.back()) << "a whole fresh tick ends the exchanges";
    EXPECT_EQ(size_t(7 + 17), written.size());
    EXPECT_NE(shown, w.form->State().McaSpectrum) << "the fresh tick's reading is shown";
    EXPECT_EQ(1, w.form->State().Running);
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

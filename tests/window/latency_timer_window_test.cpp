/*
 * Checks that "OpenMCA" asks the driver for the latency timer set in the link options, and that a
 * driver keeping its own timer still leaves the analyser open, with LatencyTimerKeptMessage in the
 * status field. KeepingBridge wraps the simulated analyser and refuses every setting but 16 ms.
 * The second open asks for 16, so it is accepted and no message appears.
 */
#include "device/analyser_link.h"
#include "device/analyser_open.h"
#include "device/forwarding_bridge.h"
#include "device/simulated_bridge.h"
#include "window/main_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <atomic>

namespace {

class FixedClock final : public Clock {
public:
    QDateTime Now() const override { return QDateTime(QDate(2014, 1, 1), QTime(0, 5, 0)); }
};

// The simulated analyser behind a bridge whose latency timer the driver
// keeps at 16 ms, as the kernel's driver does without the udev rule.
class KeepingBridge final : public ForwardingBridge {
public:
    // Bases are built before members, so ForwardingBridge binds to *inner while inner still owns
    // it; inner_ then takes the same object and keeps it alive.
    KeepingBridge(std::unique_ptr<UsbBridge> inner, std::atomic<int>& asked)
        : ForwardingBridge(*inner), inner_(std::move(inner)), asked_(asked)
    {
    }
    int SetLatencyTimer(Handle handle, int milliseconds) override
    {
        // Records each request, so the test can read what the open asked for.
        asked_ = milliseconds;
        const int status = ForwardingBridge::SetLatencyTimer(handle, milliseconds);
        // A request the inner bridge accepts becomes BridgeSettingKept unless it is 16: asking for
        // 2 gives kept, asking for 16 gives BridgeOk.
        return status == BridgeOk && milliseconds != 16 ? BridgeSettingKept : status;
    }

private:
    std::unique_ptr<UsbBridge> inner_;
    std::atomic<int>& asked_;
};

}  // namespace

TEST(LatencyTimerWindow, OpenMcaSetsTheChosenLatencyTimerAndSaysWhenTheDriverKeptItsOwn)
{
    std::atomic<int> asked{0};
    auto time = std::make_shared<ManualTimeSource>();
    TForm1 form(std::make_unique<KeepingBridge>(std::make_unique<SimulatedBridge>(time, SimulatedScene::Sample, 3),
                                                asked),
                std::make_shared<FixedClock>());
    form.Link().ApplyEachAtOnce(true);
    AppOptions options;
    options.LatencyTimerMs = 2;
    form.UseLinkOptions(options);

    form.McaOpen->click();
    EXPECT_EQ(2, asked.load());
    EXPECT_EQ(QStringLiteral("1"), form.Edit2->text()) << "the analyser is open all the same";
    EXPECT_TRUE(form.McaStart->isEnabled());
    EXPECT_EQ(QString::fromLatin1(LatencyTimerKeptMessage), form.Edit1->text());

    options.LatencyTimerMs = 16;
    form.UseLinkOptions(options);
    // Both the field and the state's readout are cleared, so an empty field afterwards comes from
    // the second open, not the first one's message.
    form.Edit1->clear();
    form.State().Readouts.Edit1.clear();
    form.McaOpen->click();
    EXPECT_EQ(16, asked.load());
    EXPECT_FALSE(form.State().Link.LatencyTimerKept);
    EXPECT_TRUE(form.Edit1->text().isEmpty()) << form.Edit1->text().toStdString();
}

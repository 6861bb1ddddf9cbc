#include "device/analyser_link.h"
#include "device/simulated_bridge.h"
#include "window/main_window.h"
#include "window/mca_setup_dialog.h"
#include "window/with_dialog.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct FixedClock final : Clock {
    QDateTime Now() const override { return QDateTime(QDate(2014, 1, 1), QTime(0, 5, 0)); }
};

// Every driver call the window makes, with its arguments, in order. The
// replies come from the simulated analyser behind it, so the record is
// what the analyser saw of a session.
class CallLog final : public UsbBridge {
public:
    explicit CallLog(std::unique_ptr<SimulatedBridge> inner) : inner_(std::move(inner)) {}
    SimulatedBridge& Inner() { return *inner_; }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    int CountDevices(int& count) override { return Log("CountDevices", inner_->CountDevices(count)); }
    int ListBySerialNumber(std::span<std::string> serials, int& listed) override
    {
        return Log("List " + std::to_string(serials.size()), inner_->ListBySerialNumber(serials, listed));
    }
    int OpenBySerialNumber(const std::string& serial, Handle& handle) override
    {
        return Log("Open " + serial, inner_->OpenBySerialNumber(serial, handle));
    }
    int Reset(Handle h) override { return Log("Reset", inner_->Reset(h)); }
    int SetLatencyTimer(Handle h, int ms) override
    {
        return Log("Latency " + std::to_string(ms), inner_->SetLatencyTimer(h, ms));
    }
    int SetTimeouts(Handle h, int r, int w) override
    {
        return Log("Timeouts " + std::to_string(r) + " " + std::to_string(w), inner_->SetTimeouts(h, r, w));
    }
    int Purge(Handle h, unsigned mask) override { return Log("Purge " + std::to_string(mask), inner_->Purge(h, mask)); }
    int Write(Handle h, std::span<const std::uint8_t> bytes, std::size_t& written) override
    {
        return Log("Write " + std::string(bytes.begin(), bytes.end()), inner_->Write(h, bytes, written));
    }
    int BytesWaiting(Handle h, std::size_t& waiting) override { return Log("BytesWaiting", inner_->BytesWaiting(h, waiting)); }
    int Read(Handle h, std::span<std::uint8_t> buffer, std::size_t& received) override
    {
        return Log("Read " + std::to_string(buffer.size()), inner_->Read(h, buffer, received));
    }
    int WaitForBytes(Handle h, std::size_t atLeast, std::chrono::milliseconds limit, std::size_t& waiting) override
    {
        return Log("Wait " + std::to_string(atLeast) + " " + std::to_string(limit.count()),
                   inner_->WaitForBytes(h, atLeast, limit, waiting));
    }

private:
    int Log(std::string line, int status)
    {
        if (status != BridgeOk)
            line += " -> " + std::to_string(status);
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        return status;
    }
    std::unique_ptr<SimulatedBridge> inner_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

std::vector<std::string> RecordedSession()
{
    QFile file(QStringLiteral(TOLVANE_WINDOW_TEST_DATA "/scripted_session_calls.txt"));
    std::vector<std::string> lines;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    while (!file.atEnd())
        lines.push_back(file.readLine().trimmed().toStdString());
    return lines;
}

}  // namespace

// A session of a user at the window, scripted: open, set-up, start, ticks,
// cursor, view commands, an analyser that falls silent for a tick, the
// clock, stop, and a second run that ends at its preset. The analyser must
// see exactly the driver calls, in the order, recorded for it.
TEST(LinkOrder, ScriptedSessionSendsTheRecordedCalls)
{
    auto time = std::make_shared<ManualTimeSource>();
    auto log = std::make_unique<CallLog>(std::make_unique<SimulatedBridge>(time, SimulatedScene::Sample, 5));
    CallLog* calls = log.get();
    TForm1 form(std::move(log), std::make_shared<FixedClock>());
    form.Timer1->blockSignals(true);  // the script drives the ticks itself
    // Controls are pressed without waiting for the link: what they send
    // queues behind what is under way. A tick is read whole before the
    // next control (a command would cut it short between two exchanges,
    // wherever it had got to, and the record would depend on the moment).
    // The analyser's time moves only while the link is idle.
    auto tick = [&](std::chrono::milliseconds step) {
        form.Link().Settle();
        time->Advance(step);
        form.Timer1Timer();
        form.Link().Settle();
    };

    form.McaOpen->click();
    form.Link().Settle();
    WithDialog<TXMCA1SetUp>(form.Button10, [](TXMCA1SetUp& d) {
        d.PresetRT->setText(QStringLiteral("10"));
        d.m1024ch->setChecked(true);
        d.OkButton->click();
    });
    form.McaStart->click();
    for (int i = 0; i < 3; ++i)
        tick(1s);
    form.PaintBox1MouseDown(Qt::LeftButton, 100, 50);
    form.Expand->click();
    tick(1s);
    form.UpDown1Click(UpDownButton::Next);
    form.AutoVfs->click();
    form.LogDisp->click();
    form.ScrollBar1Scroll(ScrollCode::LineRight, 0);
    form.SnapPeak->click();
    form.Link().Settle();
    calls->Inner().SetFault(SimulatedFault::NoReply);
    tick(1s);
    form.Link().Settle();
    calls->Inner().SetFault(SimulatedFault::None);
    tick(1s);
    form.ClockSYNC1->trigger();
    form.McaStop->click();
    form.McaClear->click();
    form.McaStart->click();
    for (int i = 0; i < 4; ++i)
        tick(4s);
    form.Link().Settle();
    EXPECT_EQ(0, form.State().Running) << "the preset has ended the second run";

    const std::vector<std::string> seen = calls->Lines();
    // A deliberate change of the protocol writes a new record to review.
    if (getenv("TOLVANE_WRITE_SESSION")) {
        QFile out(QStringLiteral(TOLVANE_WINDOW_TEST_DATA "/scripted_session_calls.txt"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
        for (const std::string& line : seen)
            out.write((line + "\n").c_str());
        return;
    }
    const std::vector<std::string> expected = RecordedSession();
    ASSERT_FALSE(expected.empty()) << "the recorded session is missing";
    for (size_t i = 0; i < std::min(seen.size(), expected.size()); ++i)
        ASSERT_EQ(expected[i], seen[i]) << "call " << i;
    EXPECT_EQ(expected.size(), seen.size());
}

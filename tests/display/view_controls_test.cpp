/*
 * Tests the view controls on two paths. With no analyser, the controls change the scale and window
 * in the state themselves and return true, or false when an arrow is already at its end. With an
 * open analyser, the tests expect false; the controls send commands instead and take the new
 * window from the status the analyser reports. A garbled status is refused. RunningAnalyser opens
 * and starts a simulated analyser, advances its clock five seconds and then clears the recorded
 * commands, so each test sees only its own.
 */
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/fake_bridge.h"
#include "device/no_device_bridge.h"
#include "device/simulated_bridge.h"
#include "display/view_controls.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// A running simulated analyser, which owns the view.
struct RunningAnalyser {
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge{time, SimulatedScene::Background, 3};
    AcquisitionState state;

    RunningAnalyser()
    {
        // Recording must be on before opening so that Written() lists commands. They are cleared
        // once start-up is done.
        bridge.RecordWritten(true);
        EXPECT_TRUE(OpenAnalyser(state, bridge, 0));
        EXPECT_TRUE(StartMca(state, bridge));
        time->Advance(5s);
        bridge.ClearWritten();
    }
    std::vector<std::string> Sent() const { return bridge.Written(); }
};

}  // namespace

TEST(ViewControlsLocal, AutoAndArrowsChangeTheScaleThemselves)
{
    NoDeviceBridge none;
    AcquisitionState s;
    s.McaSpectrum.fill(3);
    s.McaSpectrum[700] = 250;
    // The largest count is 250, so the auto scale turns the log scale off and picks index 3. That
    // is the first full scale above 250, which means Next (up) goes to a smaller full scale at
    // index 2.
    EXPECT_TRUE(AutoFullScale(s, none));
    EXPECT_EQ(0, s.LogScale);
    EXPECT_EQ(3, s.VfsIndex) << "the full scale must exceed the largest count";

    EXPECT_TRUE(StepFullScale(s, none, UpDownButton::Next));
    EXPECT_EQ(2, s.VfsIndex) << "up: the next smaller full scale";
    EXPECT_TRUE(StepFullScale(s, none, UpDownButton::Previous));
    EXPECT_EQ(3, s.VfsIndex);

    // The index is bounded by 1 and 22. An arrow pressed at a bound returns false and leaves the
    // index alone.
    s.VfsIndex = 1;
    EXPECT_FALSE(StepFullScale(s, none, UpDownButton::Next));
    EXPECT_EQ(1, s.VfsIndex) << "stops at 1";
    s.VfsIndex = 22;
    EXPECT_FALSE(StepFullScale(s, none, UpDownButton::Previous));
    EXPECT_EQ(22, s.VfsIndex) << "stops at 22, never wraps";

    // At an end with the log scale on, the click still switches to linear.
    EXPECT_TRUE(ShowLogScale(s, none));
    EXPECT_EQ(1, s.LogScale);
    // Even at index 22, Previous with the log scale on returns true, because it still switches to
    // linear.
    EXPECT_TRUE(StepFullScale(s, none, UpDownButton::Previous));
    EXPECT_EQ(0, s.LogScale);
    EXPECT_EQ(22, s.VfsIndex);
}

TEST(ViewControlsLocal, ExpandCompressAndScrollShowTheNewWindow)
{
    NoDeviceBridge none;
    AcquisitionState s;
    s.McaSpectrum[1024] = 4321;
    // Expanding 0..2047 halves the window about its middle, to 512..1535. The device status
    // record, the channel labels and Label7 are updated to match. Label7 shows 4321, the count put
    // at channel 1024.
    EXPECT_TRUE(ExpandView(s, none));
    EXPECT_EQ(512, s.DisplayLowChannel);
    EXPECT_EQ(1535, s.DisplayHighChannel);
    EXPECT_EQ(512, s.DeviceStatus.StatusLowCh()) << "the status record agrees with the window";
    EXPECT_EQ(1535, s.DeviceStatus.StatusHighCh());
    EXPECT_EQ(QStringLiteral("512ch"), s.Readouts.Label1);
    EXPECT_EQ(QStringLiteral("1535ch"), s.Readouts.Label2);
    EXPECT_EQ(QStringLiteral("1024"), s.Readouts.Label3);
    EXPECT_EQ(QStringLiteral("4321"), s.Readouts.Label7);

    EXPECT_TRUE(CompressView(s, none));
    EXPECT_EQ(0, s.DisplayLowChannel);
    EXPECT_EQ(2047, s.DisplayHighChannel);

    // Scrolling left from a window starting at channel 10 stops at channel 0. Edit1 then shows the
    // scroll position as adjusted to that stop, "-9".
    s.DisplayLowChannel = 10;
    s.DisplayHighChannel = 265;
    int pos = 1;
    EXPECT_TRUE(ScrollView(s, none, ScrollCode::LineLeft, pos));
    EXPECT_EQ(0, s.DisplayLowChannel);
    EXPECT_EQ(1014, s.CursorChannel);
    EXPECT_EQ(QStringLiteral("-9"), s.Readouts.Edit1) << "the adjusted scroll position";
}

TEST(ViewControlsOnAnalyser, ControlsSendTheirCommands)
{
    RunningAnalyser a;
    AcquisitionState& s = a.state;

    EXPECT_FALSE(ShowLogScale(s, a.bridge));
    // A peak of 200000 counts makes the auto scale pick index 11 and put its command "$V;;" in
    // Edit1.
    s.PeakCount = 200000;  // 250000 is the smallest scale above it: index 11
    EXPECT_FALSE(AutoFullScale(s, a.bridge));
    EXPECT_EQ(11, s.VfsIndex);
    EXPECT_EQ(QStringLiteral("$V;;"), s.Readouts.Edit1);
    EXPECT_FALSE(StepFullScale(s, a.bridge, UpDownButton::Next));
    EXPECT_EQ(10, s.VfsIndex);
    EXPECT_FALSE(StepFullScale(s, a.bridge, UpDownButton::Previous));
    int pos = 0;
    ScrollView(s, a.bridge, ScrollCode::LineLeft, pos);
    ScrollView(s, a.bridge, ScrollCode::LineRight, pos);
    ScrollView(s, a.bridge, ScrollCode::Track, pos);
    EXPECT_EQ(0, pos) << "the analyser moves its own window";
    // The commands are sent in call order: log scale, auto scale, up, down, then one each for
    // scrolling left, right and tracking. The scroll position stays 0 because the analyser moves
    // its own window.
    EXPECT_EQ((std::vector<std::string>{"$O;", "$V;;", "$V;", "$v;", "$l;", "$r;", "$ ;"}), a.Sent());

    // Expand: the analyser's status tells the new window.
    a.bridge.ClearWritten();
    EXPECT_FALSE(ExpandView(s, a.bridge));
    // Expanding sends "$E;" and then "$R0;" to read the status. The window is then taken from that
    // status and spans 1024 channels.
    EXPECT_EQ((std::vector<std::string>{"$E;", "$R0;"}), a.Sent());
    EXPECT_EQ(s.DeviceStatus.StatusLowCh(), s.DisplayLowChannel);
    EXPECT_EQ(1024, s.DisplayHighChannel - s.DisplayLowChannel + 1);
}

TEST(ViewControlsOnAnalyser, ArrowsSendNothingAtTheEnds)
{
    RunningAnalyser a;
    a.state.VfsIndex = 1;
    a.state.LogScale = 1;
    // At index 1 or 22, nothing is sent and the log scale stays on, unlike the local path, which
    // switched to linear.
    EXPECT_FALSE(StepFullScale(a.state, a.bridge, UpDownButton::Next));
    a.state.VfsIndex = 22;
    EXPECT_FALSE(StepFullScale(a.state, a.bridge, UpDownButton::Previous));
    EXPECT_TRUE(a.Sent().empty());
    EXPECT_EQ(1, a.state.LogScale) << "the analyser keeps its scale";

    // A refused command changes nothing but what was set before sending.
    a.bridge.SetFault(SimulatedFault::Refusal);
    a.state.VfsIndex = 5;
    EXPECT_FALSE(StepFullScale(a.state, a.bridge, UpDownButton::Next));
    EXPECT_EQ(5, a.state.VfsIndex);
    EXPECT_EQ(0, a.state.LogScale);
}

TEST(ViewControlsOnAnalyser, AGarbledStatusAfterExpandOrCompressKeepsTheWindow)
{
    struct Case {
        const char* what;
        std::int16_t low, high;
    };
    const Case cases[] = {
        {"window past the last channel", 0, 5000},
        {"negative window", -20, 100},
        {"window upside down", 900, 100},
    };
    for (const Case& c : cases) {
        DeviceStatus garbled;
        garbled.SetStatusLowCh(c.low);
        garbled.SetStatusHighCh(c.high);
        FakeBridge bridge;
        // The fake answers "$R0;" with the status bytes holding the bad window, and answers every
        // other command with "!".
        bridge.Respond = [&](const std::string& cmd) {
            return cmd == "$R0;" ? std::string(garbled.Bytes().begin(), garbled.Bytes().end()) : std::string("!");
        };
        AcquisitionState s;
        // Opening must succeed even with these replies, otherwise the controls would not take the
        // analyser path checked below.
        ASSERT_TRUE(OpenAnalyser(s, bridge, 0)) << c.what;
        s.Running = 1;
        s.DisplayLowChannel = 512;
        s.DisplayHighChannel = 1535;
        ExpandView(s, bridge);
        CompressView(s, bridge);
        // Both controls still send their command and read the status. Each bad window is refused,
        // so 512..1535 stays.
        EXPECT_EQ((std::vector<std::string>{"$E;", "$R0;", "$e;", "$R0;"}), bridge.Written) << c.what;
        EXPECT_EQ(512, s.DisplayLowChannel) << c.what;
        EXPECT_EQ(1535, s.DisplayHighChannel) << c.what;
    }
}

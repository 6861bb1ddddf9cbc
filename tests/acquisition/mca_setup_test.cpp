/*
 * Exercises the MCA set-up logic in the order the dialog uses it. LoadMcaSetup mends a
 * McaSettingsRecord in place and returns the fields to show. StoreMcaSetup parses edited fields
 * back into the record and returns an error text only when a field fails. PrepareMcaSetup copies
 * the shown header's comment and sample id into the record's labels. ApplyMcaSetup pushes the
 * record into the run state and the MCA header, and writes preset and channel commands through the
 * FakeBridge only when an analyser is open.
 */
#include "acquisition/mca_setup.h"
#include "device/fake_bridge.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

namespace {

// An open analyser behind a bridge that acknowledges every command.
struct OpenAnalyser {
    // Without DeviceOpen and DeviceCount set, ApplyMcaSetup writes nothing, as the last test
    // shows; these three fields are what let the commands through.
    AcquisitionState state;
    FakeBridge bridge;
    OpenAnalyser()
    {
        state.DeviceOpen = 1;
        state.DeviceCount = 1;
        state.DeviceHandles[0] = 7;
    }
};

}  // namespace

TEST(McaSetUp, LoadingMendsTheRecordAndChoosesTheButton)
{
    // The preset is kept in tenths of a second and shown as seconds with one decimal,
    // right-aligned in nine characters, so 10001 shows as "   1000.1". Counts above 4096 are cut
    // to 4096. A count with no matching button is stored unchanged but shows 2048 checked. A
    // preset of zero or less is mended to 100, which is 10 s.
    const struct {
        const char* name;
        std::int32_t channels, preset;
        int checked;
        std::int32_t channelsAfter, presetAfter;
        const char* presetText;
    } cases[] = {
        {"512 channels, one decimal", 512, 10001, 512, 512, 10001, "   1000.1"},
        {"above 4096 becomes 4096", 8192, 36000, 4096, 4096, 36000, "   3600.0"},
        {"a count without a button keeps 2048 checked", 300, 36000, 2048, 300, 36000, "   3600.0"},
        {"a preset of 0 becomes 10 s", 2048, 0, 2048, 2048, 100, "     10.0"},
        {"a negative preset becomes 10 s", 2048, -49, 2048, 2048, 100, "     10.0"},
    };
    for (const auto& c : cases) {
        McaSettingsRecord r;
        r.Channels = c.channels;
        r.PresetTime = c.preset;
        const McaSetupFields f = LoadMcaSetup(r);
        EXPECT_EQ(c.checked, f.CheckedChannels) << c.name;
        EXPECT_EQ(c.channelsAfter, r.Channels) << c.name;
        EXPECT_EQ(c.presetAfter, r.PresetTime) << c.name;
        EXPECT_EQ(QString::fromLatin1(c.presetText), f.PresetRT) << c.name;
    }
}

TEST(McaSetUp, StoringConvertsThePresetToTenths)
{
    // Text is read as seconds and stored as whole tenths, with surrounding spaces and exponent
    // form accepted. An empty optional from StoreMcaSetup means the store succeeded.
    const struct {
        const char* text;
        std::int32_t tenths;
    } cases[] = {
        {"10", 100},     {"   3600.0", 36000}, {"1000.1", 10001}, {"0.04", 0},
        {" 20.0 ", 200}, {"1e3", 10000},       {"-5", -49},       {"0.1", 1},
    };
    for (const auto& c : cases) {
        McaSettingsRecord r;
        McaSetupFields f = LoadMcaSetup(r);
        f.PresetRT = QString::fromLatin1(c.text);
        EXPECT_FALSE(StoreMcaSetup(f, r)) << c.text;
        EXPECT_EQ(c.tenths, r.PresetTime) << c.text;
    }
}

TEST(McaSetUp, AFieldThatDoesNotParseStopsTheStoreThere)
{
    // Fields are stored in order: channel count, preset, dead time, then labels. The first field
    // that fails ends the store, so earlier fields keep their new values and later ones keep the
    // record's 36000 preset and 1.8 dead time. A preset whose tenths do not fit 32 bits gets its
    // own message, while a dead time too large for a float fails as an invalid number.
    const struct {
        const char* name;
        const char* preset;
        const char* dead;
        const char* error;
        std::int32_t presetAfter;
        float deadAfter;
    } cases[] = {
        {"letters in the preset", "abc", "2.0", "'abc' is not a valid floating point value", 36000, 1.8f},
        {"an empty preset", "", "2.0", "'' is not a valid floating point value", 36000, 1.8f},
        {"infinity", "inf", "2.0", "'inf' is not a valid floating point value", 36000, 1.8f},
        {"a preset beyond 32 bits", "1e12", "2.0", "'1e12' is out of range for a preset time", 36000, 1.8f},
        {"letters in the dead time", "10", "x1", "'x1' is not a valid floating point value", 100, 1.8f},
        {"a dead time beyond a float", "10", "1e50", "'1e50' is not a valid floating point value", 100, 1.8f},
    };
    for (const auto& c : cases) {
        McaSettingsRecord r;
        McaSetupFields f = LoadMcaSetup(r);
        // A channel count and a label placed on either side of the failing fields show which ones
        // were written before the store stopped.
        f.CheckedChannels = 512;
        f.PresetRT = QString::fromLatin1(c.preset);
        f.DeadTime = QString::fromLatin1(c.dead);
        f.SpcLabel1 = QStringLiteral("soil");
        const std::optional<QString> error = StoreMcaSetup(f, r);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(QString::fromLatin1(c.error), *error) << c.name;
        EXPECT_EQ(512, r.Channels) << c.name << ": the channel count is stored first";
        EXPECT_EQ(c.presetAfter, r.PresetTime) << c.name;
        EXPECT_FLOAT_EQ(c.deadAfter, r.DeadTimePerEvent) << c.name;
        EXPECT_TRUE(r.SpectrumLabels[0].isEmpty()) << c.name << ": later fields keep their old values";
    }
}

TEST(McaSetUp, LabelsKeepThirtyOneCharactersAndTravelWithTheShownHeader)
{
    AcquisitionState state;
    state.ShownHeader.SetDataComment(QStringLiteral("river sediment"));
    state.ShownHeader.SetSampleId(QStringLiteral("RS-04"));
    // The labels come from the shown header's data comment and sample id. After Store cuts a
    // 40-character label to 31, ApplyMcaSetup copies both labels back into the header, even with
    // no analyser open.
    PrepareMcaSetup(state);
    McaSetupFields f = LoadMcaSetup(state.McaSettings);
    EXPECT_EQ(QStringLiteral("river sediment"), f.SpcLabel1);
    EXPECT_EQ(QStringLiteral("RS-04"), f.SpcLabel2);

    f.SpcLabel1 = QString(40, QLatin1Char('a'));
    f.SpcLabel2 = QStringLiteral("RS-05");
    ASSERT_FALSE(StoreMcaSetup(f, state.McaSettings));
    EXPECT_EQ(QString(31, QLatin1Char('a')), state.McaSettings.SpectrumLabels[0]);
    FakeBridge bridge;
    ApplyMcaSetup(state, bridge);
    EXPECT_EQ(QString(31, QLatin1Char('a')), state.ShownHeader.DataComment());
    EXPECT_EQ(QStringLiteral("RS-05"), state.ShownHeader.SampleId());
}

TEST(McaSetUp, OkWithAnOpenAnalyserSendsPresetAndChannels)
{
    OpenAnalyser a;
    a.state.McaSettings.PresetTime = 100;
    a.state.McaSettings.Channels = 1024;
    ApplyMcaSetup(a.state, a.bridge);
    // Preset 100 goes out as "$P100;" and 1024 channels as "$M8;". The preset command text is also
    // shown in Edit1, and both values reach the run state and the MCA header.
    EXPECT_EQ((std::vector<std::string>{"$P100;", "$M8;"}), a.bridge.Written);
    EXPECT_EQ(QStringLiteral("$P100;"), a.state.Readouts.Edit1);
    EXPECT_EQ(100, a.state.PresetTime);
    EXPECT_EQ(100, a.state.McaHeader.HeaderPreset());
    EXPECT_EQ(1024, a.state.ChannelCount);
    EXPECT_EQ(1024, a.state.McaHeader.HeaderChannels());

    // The count is taken even when the analyser refuses it, and for 256
    // channels, which have no command at all.
    a.bridge.Written.clear();
    // Refuses every channel command with "?" and acknowledges all others with "!".
    a.bridge.Respond = [](const std::string& cmd) { return cmd.rfind("$M", 0) == 0 ? "?" : "!"; };
    a.state.McaSettings.Channels = 4096;
    ApplyMcaSetup(a.state, a.bridge);
    EXPECT_EQ(4096, a.state.ChannelCount);
    a.bridge.Written.clear();
    a.state.McaSettings.Channels = 256;
    ApplyMcaSetup(a.state, a.bridge);
    EXPECT_EQ((std::vector<std::string>{"$P100;"}), a.bridge.Written);
    EXPECT_EQ(256, a.state.ChannelCount);
    EXPECT_EQ(256, a.state.McaHeader.HeaderChannels());
}

TEST(McaSetUp, OkWithoutAnAnalyserSendsNothing)
{
    // With no analyser open nothing is written, yet the channel count and both header values still
    // change.
    AcquisitionState state;
    FakeBridge bridge;
    state.McaSettings.Channels = 4096;
    state.McaSettings.PresetTime = 100;
    ApplyMcaSetup(state, bridge);
    EXPECT_TRUE(bridge.Written.empty());
    EXPECT_EQ(4096, state.ChannelCount);
    EXPECT_EQ(4096, state.McaHeader.HeaderChannels());
    EXPECT_EQ(100, state.McaHeader.HeaderPreset());
    EXPECT_EQ(36000, state.PresetTime) << "the run preset changes only with an analyser to take it";
}

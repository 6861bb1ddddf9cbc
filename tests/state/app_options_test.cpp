/*
 * Runs ParseAppOptions over command lines and checks which are accepted, which optional fields
 * they fill, and that every refusal comes with a non-empty error. Each list begins with the
 * program name, as argv does. Tables of argument lists are run in loops, labelled by the joined
 * line so a failing case names itself.
 */
#include "state/app_options.h"

#include <gtest/gtest.h>

TEST(AppOptions, CommandLines)
{
    // Rows with ok false expect no options at all, so their scene and port stay null.
    const struct {
        QStringList args;
        bool ok;
        const char* scene;  // nullptr: no simulated analyser
        const char* port;   // nullptr: no serial port
    } cases[] = {
        {{}, true, nullptr, nullptr},
        {{"--simulate"}, true, "sample", nullptr},
        {{"--simulate=background"}, true, "background", nullptr},
        {{"--simulate=kitchen"}, false, nullptr, nullptr},
        {{"--simulate=background,sample@60"}, true, "background,sample@60", nullptr},
        {{"--simulate=background,sample"}, false, nullptr, nullptr},
        {{"--port", "/dev/ttyUSB0"}, true, nullptr, "/dev/ttyUSB0"},
        {{"--port=/dev/ttyS1"}, true, nullptr, "/dev/ttyS1"},
        {{"--port"}, false, nullptr, nullptr},
        {{"--simulate", "--port", "/dev/ttyUSB0"}, false, nullptr, nullptr},
        {{"--bogus"}, false, nullptr, nullptr},
    };
    // Notable rows: a bare --simulate means the sample scene, a later scene without its @start is
    // refused, --port takes its value either as the next argument or after '=', a --port with
    // nothing after it is refused, and --simulate together with --port is refused.
    for (const auto& c : cases) {
        // The joined command line labels every failure in this round.
        const std::string name = (QStringList{"tolvane"} + c.args).join(' ').toStdString();
        QString error;
        const std::optional<AppOptions> o = ParseAppOptions(QStringList{"tolvane"} + c.args, &error);
        // ASSERT ends the test on a wrong accept or reject, since the lines below dereference o.
        ASSERT_EQ(c.ok, o.has_value()) << name;
        if (!o) {
            EXPECT_FALSE(error.isEmpty()) << name;
            continue;
        }
        EXPECT_EQ(c.scene != nullptr, o->SimulateScene.has_value()) << name;
        if (c.scene && o->SimulateScene) {
            EXPECT_EQ(QString::fromLatin1(c.scene), *o->SimulateScene) << name;
        }
        EXPECT_EQ(c.port != nullptr, o->SerialPort.has_value()) << name;
        if (c.port && o->SerialPort) {
            EXPECT_EQ(QString::fromLatin1(c.port), *o->SerialPort) << name;
        }
    }
}

TEST(AppOptions, SimulatedDetector)
{
    QString error;
    // Values are compared with exact equality, so 0.7 and 0.5 must be parsed to the same doubles
    // their literals give.
    const auto o = ParseAppOptions({"tolvane", "--simulate=ref-cs137=5000", "--efficiency=0.7", "--sample-mass=0.5"},
                                   &error);
    ASSERT_TRUE(o) << error.toStdString();
    EXPECT_EQ(0.7, o->SimulateEfficiency);
    EXPECT_EQ(0.5, o->SimulateMassKg);
    const auto drifting = ParseAppOptions(
        {"tolvane", "--simulate=check-cs137", "--gain-shift=-1.5", "--gain-drift=0.2", "--gain-cycle=2"}, &error);
    ASSERT_TRUE(drifting) << error.toStdString();
    EXPECT_EQ(-1.5, drifting->SimulateGainShift);
    EXPECT_EQ(0.2, drifting->SimulateGainDrift);
    EXPECT_EQ(2, drifting->SimulateGainCycle);
    // Refused lines: an efficiency of zero, a non-numeric mass, a negative gain cycle and a gain
    // shift of 50, and an efficiency of 0.7 given without --simulate, which is accepted above
    // together with --simulate.
    for (const QStringList& bad : {QStringList{"tolvane", "--simulate", "--efficiency=0"},
                                   QStringList{"tolvane", "--simulate", "--sample-mass=kg"},
                                   QStringList{"tolvane", "--efficiency=0.7"},
                                   QStringList{"tolvane", "--gain-drift=1"},
                                   QStringList{"tolvane", "--simulate", "--gain-cycle=-1"},
                                   QStringList{"tolvane", "--simulate", "--gain-shift=50"}}) {
        // error is cleared each round so the emptiness check sees only this call's message.
        error.clear();
        EXPECT_FALSE(ParseAppOptions(bad, &error)) << bad.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty()) << bad.join(' ').toStdString();
    }
}

TEST(AppOptions, ResultsRegister)
{
    QString error;
    // The two-argument and the '=' spellings must give the same Results text, kept as given.
    for (const QStringList& args : {QStringList{"tolvane", "--results", "none"}, QStringList{"tolvane", "--results=none"}}) {
        const std::optional<AppOptions> o = ParseAppOptions(args, &error);
        ASSERT_TRUE(o) << error.toStdString();
        EXPECT_EQ(QStringLiteral("none"), o->Results.value_or(QString()));
    }
    // A trailing --results with no value is refused, and the message names the option.
    EXPECT_FALSE(ParseAppOptions({"tolvane", "--results"}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("--results needs"))) << error.toStdString();
    const std::optional<AppOptions> none = ParseAppOptions({"tolvane"}, &error);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->Results) << "without the option the register is chosen from TOLVANE_RESULTS or the default";
}

TEST(AppOptions, LatencyTimerAndShareOfACore)
{
    QString error;
    const std::optional<AppOptions> defaults = ParseAppOptions({"tolvane"}, &error);
    ASSERT_TRUE(defaults);
    // Without --latency-timer and --cpu-share, the fields hold 6 and DefaultCpuSharePercent.
    EXPECT_EQ(6, defaults->LatencyTimerMs) << "the default latency timer";
    EXPECT_EQ(DefaultCpuSharePercent, defaults->CpuSharePercent);

    for (const QStringList& args : {QStringList{"tolvane", "--latency-timer", "2", "--cpu-share", "1.5"},
                                    QStringList{"tolvane", "--latency-timer=2", "--cpu-share=1.5"}}) {
        const std::optional<AppOptions> o = ParseAppOptions(args, &error);
        ASSERT_TRUE(o) << error.toStdString();
        EXPECT_EQ(2, o->LatencyTimerMs);
        EXPECT_EQ(1.5, o->CpuSharePercent);
    }
    // 1 and 255 are accepted while 0, 256 and 6.5 are refused below, so the latency timer is a
    // whole number of milliseconds from 1 to 255.
    for (const char* ms : {"1", "255"})
        EXPECT_TRUE(ParseAppOptions({"tolvane", "--latency-timer", ms}, &error)) << ms;
    // Unlike the latency timer, the CPU share takes a fraction (1.5 above), but 0, 101 and a
    // non-numeric share are refused.
    for (const QStringList& bad :
         {QStringList{"tolvane", "--latency-timer", "0"}, QStringList{"tolvane", "--latency-timer", "256"},
          QStringList{"tolvane", "--latency-timer", "6.5"}, QStringList{"tolvane", "--latency-timer"},
          QStringList{"tolvane", "--cpu-share", "0"}, QStringList{"tolvane", "--cpu-share", "101"},
          QStringList{"tolvane", "--cpu-share=much"}}) {
        error.clear();
        EXPECT_FALSE(ParseAppOptions(bad, &error)) << bad.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty()) << bad.join(' ').toStdString();
    }
    // The usage text must name both options together with their value words.
    EXPECT_TRUE(QString::fromLatin1(AppUsage).contains(QStringLiteral("--latency-timer MS")));
    EXPECT_TRUE(QString::fromLatin1(AppUsage).contains(QStringLiteral("--cpu-share PERCENT")));
}

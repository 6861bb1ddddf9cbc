/*
 * Checks ExecCalibration, which turns two channel/energy pairs and a unit, all typed as text, into
 * a single-precision linear calibration stored in AcquisitionState. It also checks the helpers
 * that show that calibration as text. On success the status field stays "Status"; each refusal
 * writes its own message and stores nothing. The last test covers the channel text offered when
 * picking a point, and the checks run while the channel fields are typed.
 */
#include "analysis/energy_calibration.h"
#include "display/cursor_rules.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

#include <memory>

TEST(EnergyCalibration, TwoPointsGiveGainAndOffsetInSinglePrecision)
{
    auto s = std::make_unique<AcquisitionState>();
    // The gain is (662 − 32) / (600 − 100) = 630 / 500 = 1.26. The offset is taken from the high
    // point, 662 − 1.26 × 600, which in float comes out as -93.999992 rather than -94.
    ASSERT_TRUE(ExecCalibration(*s, {"100", "600", "32", "662", "keV"}));
    EXPECT_EQ(1, s->CalibValid);
    EXPECT_EQ(1.26f, s->CalibGain);
    EXPECT_EQ(-93.999992f, s->CalibOffset) << "anchored at the high point";
    // Channel 1000 gives 1.26 × 1000 − 94 = 1166, written eight wide with two decimals.
    EXPECT_EQ(QStringLiteral(" 1166.00"), EnergyText(*s, 1000));
    EXPECT_EQ(QStringLiteral("keV"), CalibUnitText(*s));
    EXPECT_EQ(100.0f, s->CalibLowCh);
    EXPECT_EQ(662.0f, s->CalibHighEnergy);
    EXPECT_EQ(QStringLiteral("Status"), s->Readouts.Edit1) << "success writes nothing";

    // The other order gives the same line.
    auto swapped = std::make_unique<AcquisitionState>();
    // Spaces around a field are accepted, and swapping the low and high pairs must give the same
    // energy at every channel.
    ASSERT_TRUE(ExecCalibration(*swapped, {" 600 ", "100", "662", "32", "keV"}));
    for (int channel : {0, 100, 600, 1000, 2047})
        EXPECT_EQ(EnergyText(*s, channel), EnergyText(*swapped, channel)) << "channel " << channel;

    // Fractional channels, as "%8.2f" writes them, parse again; a 7-character
    // unit is kept whole, a longer one cut.
    ASSERT_TRUE(ExecCalibration(*s, {"  661.63", " 1460.80", "661.7", "1460.8", "MeV/100"}));
    EXPECT_EQ(QStringLiteral("MeV/100"), CalibUnitText(*s));
    ASSERT_TRUE(ExecCalibration(*s, {"100", "600", "32", "662", "kiloelectronvolt"}));
    EXPECT_EQ(QStringLiteral("kiloele"), CalibUnitText(*s));
}

TEST(EnergyCalibration, RefusalsStopBeforeAnythingIsStored)
{
    const struct {
        CalibrationInput input;
        const char* message;
    } cases[] = {
        {{"Low Ch", "High Ch", "Low Energy", "Hi Energy", "keV"}, "Error ! Energy Calib LowCh"},  // right after start
        {{"100", "", "32", "662", "keV"}, "Error ! Energy Calib HighCh"},
        {{"100", "600", "3,2", "662", "keV"}, "Error ! Energy Calib LowEng"},
        {{"100", "600", "32", "nan", "keV"}, "Error ! Energy Calib HighEng"},
        {{"100", "600", "32", "1e60", "keV"}, "Error ! Energy Calib HighEng"},  // no 32-bit float
        {{"300", "300.0", "32", "662", "keV"}, "Error ! Energy Calib Same Ch"},
    };
    for (const auto& c : cases) {
        auto s = std::make_unique<AcquisitionState>();
        // A gain preset to 2.0f shows that a refusal leaves the stored calibration untouched. The
        // first case, with every field still holding its label, is refused at the low channel.
        // "3,2" is not a number, 1e60 does not fit a float, and "300" and "300.0" parse to the
        // same channel.
        s->CalibGain = 2.0f;
        EXPECT_FALSE(ExecCalibration(*s, c.input)) << c.message;
        EXPECT_EQ(QString::fromLatin1(c.message), s->Readouts.Edit1);
        EXPECT_EQ(0, s->CalibValid) << c.message;
        EXPECT_EQ(2.0f, s->CalibGain) << c.message;
        EXPECT_EQ(0.0f, s->CalibLowCh) << c.message;
        EXPECT_EQ(QString(), CalibUnitText(*s)) << c.message;
    }
}

TEST(EnergyCalibration, ChannelPickAndTypingChecks)
{
    auto s = std::make_unique<AcquisitionState>();
    s->SnapPeakCentroid = 661.63f;
    s->CursorChannel = 662;
    // The cursor at 662 sits beside the centroid 661.63, so the pick offers the centroid in %8.2f
    // form; at 700 it offers the cursor's integer channel.
    EXPECT_EQ(QStringLiteral("  661.63"), CalibrationPickText(*s)) << "the cursor still stands on the peak";
    s->CursorChannel = 700;
    EXPECT_EQ(QStringLiteral("700"), CalibrationPickText(*s));
    s->SnapPeakCentroid = 0.0f;
    s->CursorChannel = 0;
    EXPECT_EQ(QStringLiteral("    0.00"), CalibrationPickText(*s)) << "the start value counts as a centroid";

    // Valid channel text leaves the status untouched. Text that does not parse writes a message
    // naming its field, and an empty high field counts as text that does not parse.
    CheckLowChannelText(*s, QStringLiteral("  661.63"));
    CheckHighChannelText(*s, QStringLiteral("700"));
    EXPECT_EQ(QStringLiteral("Status"), s->Readouts.Edit1);
    CheckLowChannelText(*s, QStringLiteral("66x"));
    EXPECT_EQ(QStringLiteral("Error ! EngCalib LowCh"), s->Readouts.Edit1);
    CheckHighChannelText(*s, QString());
    EXPECT_EQ(QStringLiteral("Error ! EngCalib HiCh"), s->Readouts.Edit1);
}

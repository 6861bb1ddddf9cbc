/*
 * Checks the ROI sums and the roi handlers of the ROI tab, which work on AcquisitionState and its
 * RoiTabControls without widgets. Choosing an ROI number fills the tab from RoiTable, or with
 * fresh defaults if that ROI was never defined. Typing in the channel fields is checked but stores
 * nothing. Checking ON writes the limits, element, colour and on flag into RoiTable and sets
 * SelectedRoi. Each handler returns whether the plot must be redrawn, and each failure writes a
 * message to Edit1.
 */
#include "analysis/roi_tab.h"

#include "analysis/roi_record.h"
#include "analysis/roi_sums.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class RoiTab : public testing::Test {
protected:
    // Members are initialised in declaration order, so state must stay above s and tab, which are
    // references into it.
    std::unique_ptr<AcquisitionState> state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;
    RoiTabControls& tab = s.Readouts.RoiTab;

    // Each returns whether the plot must be redrawn.
    bool Select(int r)
    {
        tab.ROINoSelect = r;
        return roi::NoSelectChange(s);
    }
    // The operator fills the tab and checks "ON".
    bool SwitchOn(const char* low, const char* high, const char* element, ColorRef color)
    {
        roi::SetEditLow(s, QString::fromLatin1(low));
        roi::SetEditHigh(s, QString::fromLatin1(high));
        tab.Element = QString::fromLatin1(element);
        tab.ROIColor = color;
        return roi::SetOnCheck(s, true);
    }
};

TEST(RoiSums, FlatSpectrumAndArrayEnds)
{
    Spectrum flat;
    flat.fill(10);
    struct Case {
        const char* name;
        std::int32_t low, high;
        float gross, net;
    } cases[] = {
        {"flat 10 over 100..109", 100, 109, 100.0f, 10.0f},
        // No channels below 0: the left mean is 0, so half the trapezoid is missing.
        {"starting at channel 0", 0, 9, 100.0f, 55.0f},
        {"ending at the last channel", 4086, 4095, 100.0f, 55.0f},
        {"one channel", 50, 50, 10.0f, 10.0f},
        {"reversed limits sum nothing", 109, 100, 0.0f, 90.0f},
        {"limits far outside the array", -1000000000, 1000000000, 40960.0f, 40960.0f},
    };
    // The numbers fit net = gross − (left mean + right mean) / 2 × (high − low). For 100..109 that
    // is 100 − 10 × 9 = 10. At channel 0 it is 100 − 5 × 9 = 55. Reversed limits give 0 − 10 ×
    // (−9) = 90. Limits far outside cover all 4096 channels (40960) with no background left.
    for (const Case& c : cases) {
        const RoiSumsResult sums = ComputeRoiSums(flat, c.low, c.high);
        EXPECT_FLOAT_EQ(sums.Gross, c.gross) << c.name;
        EXPECT_FLOAT_EQ(sums.Net, c.net) << c.name;
    }
}

TEST_F(RoiTab, SwitchingOnStoresTheTabAndAsksForARedraw)
{
    // A fresh ROI chosen with ON unchecked needs no redraw.
    EXPECT_FALSE(Select(3)) << "choosing a fresh ROI with ON unchecked";
    EXPECT_TRUE(SwitchOn("600", "650", "Cs137", MakeColorRef(255, 0, 0))) << "switched on";
    const RoiRecord& r = s.RoiTable[3];
    EXPECT_EQ(r.LowCh, 600);
    EXPECT_EQ(r.HighCh, 650);
    EXPECT_EQ(ElementNameText(r), QStringLiteral("Cs137"));
    EXPECT_EQ(ColorRef(r.Color), MakeColorRef(255, 0, 0));
    EXPECT_EQ(r.Defined, 1);
    EXPECT_EQ(r.On, 1);
    // SelectedRoi follows the ROI that was switched on; choosing a fresh ROI alone leaves it at 0.
    EXPECT_EQ(s.SelectedRoi, 3);

    // Off keeps everything; choosing it again shows it.
    EXPECT_TRUE(roi::SetOnCheck(s, false)) << "switched off";
    EXPECT_EQ(r.On, 0);
    EXPECT_EQ(r.Defined, 1);
    Select(5);
    // Choosing a defined ROI refills all four fields from RoiTable and asks for no redraw.
    EXPECT_FALSE(Select(3)) << "choosing a known ROI";
    EXPECT_EQ(tab.EditROILow, QStringLiteral("600"));
    EXPECT_EQ(tab.EditROIHigh, QStringLiteral("650"));
    EXPECT_EQ(tab.Element, QStringLiteral("Cs137"));
    EXPECT_EQ(tab.ROIColor, MakeColorRef(255, 0, 0));
}

TEST_F(RoiTab, FirstChoiceOfAnRoiShowsAFreshOne)
{
    roi::SetEditLow(s, QStringLiteral("17"));
    tab.Element = QStringLiteral("Co-60");
    tab.ROIColor = MakeColorRef(0, 255, 0);
    Select(3);
    EXPECT_EQ(tab.EditROILow, QStringLiteral("0"));
    EXPECT_EQ(tab.EditROIHigh, QStringLiteral("0"));
    EXPECT_EQ(tab.Element, QString());
    EXPECT_EQ(tab.ROIColor, ColorBlue);
    EXPECT_FALSE(tab.ROIOnCheck);
    EXPECT_EQ(s.SelectedRoi, 0) << "a fresh ROI is not yet the selected one";

    // With "ON" checked, choosing a fresh ROI unchecks it, which switches
    // that ROI off (it was never on) and redraws.
    tab.ROIOnCheck = true;
    s.RoiTable[4].On = 1;  // on, but never switched on through the tab
    // The uncheck runs the ON handler for the newly chosen ROI 4, clearing its on flag even though
    // it was never switched on through the tab.
    EXPECT_TRUE(Select(4)) << "ROI 4 switched off";
    EXPECT_FALSE(tab.ROIOnCheck);
    EXPECT_EQ(s.RoiTable[4].On, 0);
}

TEST_F(RoiTab, FailuresWriteTheirMessageAndStopEarly)
{
    // ROI 2 is defined as 10..20 and switched off, so each failing case shows which of its stored
    // limits changed.
    Select(2);
    SwitchOn("10", "20", "K-40", ColorBlue);
    roi::SetOnCheck(s, false);

    struct Case {
        const char* name;
        int selection;
        const char* low;
        const char* high;
        const char* message;
        std::int32_t lowCh, highCh;
    } cases[] = {
        {"no ROI selected", -1, "100", "200", "Error ! ROI # Unknown", 10, 20},
        {"low field not an integer", 2, "12a", "200", "Error ! ROI LowCh", 10, 20},
        {"high field not an integer", 2, "100", "2x", "Error ! ROI HighCh", 100, 20},
        {"empty high field", 2, "30", "", "Error ! ROI HighCh", 30, 20},
    };
    // Checking stops at the first bad field. With no ROI selected, or with a bad low field,
    // nothing is stored. A bad or empty high field is found after the low limit is written, so
    // LowCh takes 100 or 30 while HighCh stays 20.
    for (const Case& c : cases) {
        tab.ROINoSelect = c.selection;
        tab.ROIOnCheck = false;
        tab.EditROILow = QString::fromLatin1(c.low);
        tab.EditROIHigh = QString::fromLatin1(c.high);
        s.Readouts.Edit1 = QStringLiteral("Status");
        EXPECT_FALSE(roi::SetOnCheck(s, true)) << c.name << ": no redraw";
        EXPECT_EQ(s.Readouts.Edit1, QString::fromLatin1(c.message)) << c.name;
        EXPECT_EQ(s.RoiTable[2].LowCh, c.lowCh) << c.name;
        EXPECT_EQ(s.RoiTable[2].HighCh, c.highCh) << c.name;
        EXPECT_EQ(s.RoiTable[2].On, 0) << c.name;
        // On failure the box stays checked and the handler returns false, so the plot is not
        // redrawn.
        EXPECT_TRUE(tab.ROIOnCheck) << c.name << ": the box stays checked";
    }
}

TEST_F(RoiTab, TypingIsCheckedButNothingIsStored)
{
    Select(1);
    struct Case {
        const char* name;
        void (*set)(AcquisitionState&, const QString&);
        const char* text;
        const char* message;
    } cases[] = {
        {"low field, letters", roi::SetEditLow, "12a", "Error ! ROI LowCh"},
        {"high field, letters", roi::SetEditHigh, "x", "Error ! ROI HighCh"},
        {"low field, valid again", roi::SetEditLow, "120", "Status"},
        {"high field, negative is an integer", roi::SetEditHigh, "-4", "Status"},
        {"low field, beyond int range", roi::SetEditLow, "99999999999", "Error ! ROI LowCh"},
    };
    // Edit1 is reset before each case, so "Status" after valid text means nothing was written.
    // Negative text counts as an integer, but text beyond int range is refused.
    for (const Case& c : cases) {
        s.Readouts.Edit1 = QStringLiteral("Status");
        c.set(s, QString::fromLatin1(c.text));
        EXPECT_EQ(s.Readouts.Edit1, QString::fromLatin1(c.message)) << c.name;
        EXPECT_EQ(s.RoiTable[1].LowCh, 0) << c.name;
        EXPECT_EQ(s.RoiTable[1].HighCh, 0) << c.name;
    }
}

TEST_F(RoiTab, CursorChannelIsTakenIntoTheFieldAndTheBoxEndsUnchecked)
{
    Select(3);
    s.CursorChannel = 1024;
    // The cursor channel is written into the field as text and the box clears itself again;
    // RoiTable is not touched.
    roi::SetLowChCheck(s, true);
    EXPECT_EQ(tab.EditROILow, QStringLiteral("1024"));
    EXPECT_FALSE(tab.ROILowCh);
    s.CursorChannel = 1100;
    roi::SetHighChCheck(s, true);
    EXPECT_EQ(tab.EditROIHigh, QStringLiteral("1100"));
    EXPECT_FALSE(tab.ROIHighCh);
    EXPECT_EQ(s.RoiTable[3].LowCh, 0) << "nothing stored before ON";
    EXPECT_EQ(s.RoiTable[3].HighCh, 0) << "nothing stored before ON";
}

TEST_F(RoiTab, ElementLabelsKeepAtMostSevenCharacters)
{
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {{"Element", "Element"}, {"Cs-137 peak", "Cs-137 "}, {"", ""}};
    Select(6);
    for (const Case& c : cases) {
        // ROI 6 is switched off before each case, so every SwitchOn goes through a full off-to-on
        // change.
        roi::SetOnCheck(s, false);
        SwitchOn("1", "2", c.typed, ColorBlue);
        EXPECT_EQ(ElementNameText(s.RoiTable[6]), QString::fromLatin1(c.stored)) << c.typed;
        // Labels longer than seven characters keep their first seven, as "Cs-137 peak" keeps
        // "Cs-137 ", and byte 7 of ElementName holds the terminator.
        EXPECT_EQ(s.RoiTable[6].ElementName[7], '\0') << c.typed;
    }
}

}  // namespace

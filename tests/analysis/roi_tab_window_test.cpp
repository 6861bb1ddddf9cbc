/*
 * Drives the ROI tab of TForm1 through its real widgets: combo index changes, clicks on check
 * boxes and key presses. The results are read from the AcquisitionState the form exposes through
 * State().
 */
#include "app/color_box.h"
#include "app/main_window.h"
#include "analysis/roi_record.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The " ROI" tab through its widgets: the operator's actions reach the
// handlers, and the program's own changes of a box or field show on the
// widgets without being taken for new actions.
class RoiTabWindow : public testing::Test {
protected:
    TForm1 form;
    // s is a reference into form, so it stays valid only as long as the fixture's form lives.
    AcquisitionState& s = form.State();
};

TEST_F(RoiTabWindow, OperatorActionsReachTheHandlers)
{
    form.ROINoSelect->setCurrentIndex(3);
    EXPECT_EQ(form.EditROILow->text(), QStringLiteral("0")) << "fresh ROI low field";
    EXPECT_EQ(form.Element->text(), QString()) << "fresh ROI element";

    s.CursorChannel = 1024;
    form.ROILowCh->click();
    EXPECT_EQ(form.EditROILow->text(), QStringLiteral("1024")) << "cursor taken";
    EXPECT_FALSE(form.ROILowCh->isChecked()) << "L_Ch ends unchecked";

    form.EditROIHigh->clear();
    // The keys arrive one at a time: "1" passes, then "o" makes "1o", which the high field's check
    // refuses.
    QTest::keyClicks(form.EditROIHigh, QStringLiteral("1o"));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("Error ! ROI HighCh")) << "typing checked";

    form.EditROIHigh->setText(QStringLiteral("1090"));
    form.ROIColor->Select(MakeColorRef(255, 0, 255));
    form.Element->setText(QStringLiteral("Cs-134"));
    form.ShowReadouts();  // as after a timer tick: what was typed stays
    EXPECT_EQ(form.Element->text(), QStringLiteral("Cs-134")) << "element kept over a refresh";
    EXPECT_EQ(form.ROIColor->Selected(), MakeColorRef(255, 0, 255)) << "colour kept over a refresh";

    // One click on ON stores both limits from the fields, the typed element and the chosen colour
    // together.
    form.ROIOnCheck->click();
    const RoiRecord& r = s.RoiTable[3];
    EXPECT_EQ(r.On, 1) << "switched on";
    EXPECT_EQ(r.LowCh, 1024) << "low stored";
    EXPECT_EQ(r.HighCh, 1090) << "high stored";
    EXPECT_EQ(ElementNameText(r), QStringLiteral("Cs-134")) << "element stored";
    EXPECT_EQ(ColorRef(r.Color), MakeColorRef(255, 0, 255)) << "colour stored";
}

TEST_F(RoiTabWindow, ChoosingAFreshRoiUnchecksOnThroughItsHandler)
{
    form.ROINoSelect->setCurrentIndex(1);
    form.EditROILow->setText(QStringLiteral("5"));
    form.EditROIHigh->setText(QStringLiteral("9"));
    form.ROIOnCheck->click();
    ASSERT_EQ(s.RoiTable[1].On, 1) << "ROI 1 on";

    // The uncheck caused by choosing the fresh ROI 2 applies to ROI 2, so ROI 1 keeps its on flag.
    form.ROINoSelect->setCurrentIndex(2);
    EXPECT_FALSE(form.ROIOnCheck->isChecked()) << "ON unchecked for the fresh ROI";
    EXPECT_EQ(s.RoiTable[1].On, 1) << "ROI 1 stays on";
    EXPECT_EQ(form.EditROIHigh->text(), QStringLiteral("0")) << "fresh ROI high field";
}

}  // namespace

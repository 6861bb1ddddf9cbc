#include "analysis/roi_record.h"
#include "window/color_box.h"
#include "window/main_window.h"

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
    AcquisitionState& s = form.State();

    // Pixels of the plot in this colour: an ROI's shading, labels and list entry.
    int PixelsOf(ColorRef color) const
    {
        const QImage& plot = s.Bitmaps.PlotBitmap;
        int n = 0;
        for (int y = 0; y < plot.height(); ++y)
            for (int x = 0; x < plot.width(); ++x)
                n += plot.pixel(x, y) == ToQColor(color).rgb();
        return n;
    }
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
    QTest::keyClicks(form.EditROIHigh, QStringLiteral("1o"));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("Error ! ROI HighCh")) << "typing checked";

    form.EditROIHigh->setText(QStringLiteral("1090"));
    form.ROIColor->Select(MakeColorRef(255, 0, 255));
    form.Element->setText(QStringLiteral("Cs-134"));
    form.ShowReadouts();  // as after a timer tick: what was typed stays
    EXPECT_EQ(form.Element->text(), QStringLiteral("Cs-134")) << "element kept over a refresh";
    EXPECT_EQ(form.ROIColor->Selected(), MakeColorRef(255, 0, 255)) << "colour kept over a refresh";

    form.ROIOnCheck->click();
    const RoiRecord& r = s.RoiTable[3];
    EXPECT_EQ(r.On, 1) << "switched on";
    EXPECT_EQ(r.LowCh, 1024) << "low stored";
    EXPECT_EQ(r.HighCh, 1090) << "high stored";
    EXPECT_EQ(ElementNameText(r), QStringLiteral("Cs-134")) << "element stored";
    EXPECT_EQ(ColorRef(r.Color), MakeColorRef(255, 0, 255)) << "colour stored";
    // The start-up ramp holds c counts in channel c: 1024 + ... + 1090.
    EXPECT_EQ(r.GrossCounts, 70819) << "plot redrawn with the ROI's sums";
    EXPECT_GT(PixelsOf(MakeColorRef(255, 0, 255)), 0) << "plot redrawn with the ROI";
}

TEST_F(RoiTabWindow, ChoosingAFreshRoiUnchecksOnThroughItsHandler)
{
    // ROI 2 is on without ever having been switched on through the tab.
    constexpr ColorRef olive = MakeColorRef(128, 128, 0);
    RoiRecord& two = s.RoiTable[2];
    two.On = 1;
    two.LowCh = 600;
    two.HighCh = 700;
    two.Color = std::int32_t(olive);
    form.PaintBox1Paint();
    ASSERT_GT(PixelsOf(olive), 0) << "ROI 2 drawn";

    form.ROINoSelect->setCurrentIndex(1);
    form.EditROILow->setText(QStringLiteral("5"));
    form.EditROIHigh->setText(QStringLiteral("9"));
    form.ROIOnCheck->click();
    ASSERT_EQ(s.RoiTable[1].On, 1) << "ROI 1 on";

    form.ROINoSelect->setCurrentIndex(2);
    EXPECT_FALSE(form.ROIOnCheck->isChecked()) << "ON unchecked for the fresh ROI";
    EXPECT_EQ(s.RoiTable[1].On, 1) << "ROI 1 stays on";
    EXPECT_EQ(two.On, 0) << "ROI 2 switched off";
    EXPECT_EQ(PixelsOf(olive), 0) << "plot redrawn without ROI 2";
    EXPECT_EQ(form.EditROIHigh->text(), QStringLiteral("0")) << "fresh ROI high field";
}

}  // namespace

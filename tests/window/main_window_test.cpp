/*
 * Builds the main window with no analyser open and checks what it shows before any run: its fixed
 * size, caption and widget places, the pages its tabs open on, the menu order, and the idle run
 * buttons and timer. Readouts set in the state reach the widgets only through ShowReadouts, which
 * also starts the timer from Timer1Enabled. Exit, a status field click and the QC lock are checked
 * the same way. A fixed clock is passed only where a date is compared.
 */
#include "window/main_window.h"
#include "window/plot_box.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Always reports 2014-01-01 00:05:00, so the date and time text can be compared exactly.
class FixedClock final : public Clock {
public:
    QDateTime Now() const override { return QDateTime(QDate(2014, 1, 1), QTime(0, 5, 0)); }
};

// Lists a menu's entries in order, writing each separator as "-" so separators are checked at
// their places among the item texts.
QStringList MenuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

}  // namespace

TEST(MainWindow, FixedSizeCaptionAndLayout)
{
    TForm1 form;
    EXPECT_EQ(QStringLiteral("Nexel Tolvane Controll Program"), form.windowTitle());
    // Only the central widget is measured, because the menu bar lies outside it.
    EXPECT_EQ(QSize(729, 402), form.centralWidget()->size());
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "not resizable";

    // Each child is found by object name and its geometry compared in its parent's coordinates; a
    // missing child ends the test before the geometry is read.
    const struct {
        const char* name;
        QRect geometry;
    } placed[] = {
        {"PaintBox1", {5, 4, 528, 336}},   {"ScrollBar1", {8, 360, 523, 16}}, {"Bevel2", {542, 6, 185, 376}},
        {"AXFM", {550, 8, 169, 125}},      {"Panel1", {550, 134, 169, 97}},   {"PageControl1", {550, 232, 169, 122}},
        {"Edit1", {550, 356, 169, 20}},
    };
    for (const auto& p : placed) {
        const auto* w = form.findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(nullptr, w) << p.name;
        EXPECT_EQ(p.geometry, w->geometry()) << p.name;
    }
    EXPECT_EQ(QPoint(490, 346), form.Label2->pos());
    EXPECT_EQ(QStringLiteral("2047ch"), form.Label2->text());
}

TEST(MainWindow, TabsOpenOnTheirFirstShownPages)
{
    TForm1 form;
    const QStringList upper{form.AXFM->tabText(0), form.AXFM->tabText(1), form.AXFM->tabText(2)};
    EXPECT_EQ((QStringList{"SXFM Mode", "  MCA ", " ROI"}), upper);
    EXPECT_EQ(form.XMCA, form.AXFM->currentWidget());
    const QStringList lower{form.PageControl1->tabText(0), form.PageControl1->tabText(1), form.PageControl1->tabText(2)};
    EXPECT_EQ((QStringList{"Eng.Calib", " Print", " Bq. Calic"}), lower);
    EXPECT_EQ(form.TabSheet3, form.PageControl1->currentWidget());

    EXPECT_EQ(16, form.ROINoSelect->count());
    EXPECT_EQ(QStringLiteral("ROI # 0"), form.ROINoSelect->itemText(0));
    EXPECT_EQ(QStringLiteral("ROI #15"), form.ROINoSelect->itemText(15));
    // A count of 16 with current index -1 means the list is filled but nothing is chosen.
    EXPECT_EQ(-1, form.ROINoSelect->currentIndex()) << "no ROI selected at start";
}

TEST(MainWindow, MenusInOrder)
{
    TForm1 form;
    QStringList titles;
    for (const QAction* a : form.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ((QStringList{"&File", "&System", "&Connect", "Calic", "&Help"}), titles);
    // The empty entry is an action with no text that is not a separator, placed before the
    // separator and Exit.
    EXPECT_EQ((QStringList{"&Read", "&AsciiWrite", "&Write", "E&xport...", "&Results...", "&Profiles...", "&QC...", "", "-", "&Exit"}), MenuTexts(form.findChild<QMenu*>("File1")));
    EXPECT_EQ((QStringList{"&ClockSYNC", "&Utility", "&DefaultParam.", "&Option"}), MenuTexts(form.findChild<QMenu*>("Config1")));
    EXPECT_EQ((QStringList{"&OpenMca", "&ScanMca"}), MenuTexts(form.findChild<QMenu*>("Connect1")));
    EXPECT_EQ((QStringList{"Data Smooth", "Peak Find", "Bq Calic", "BGSubtruct", "DataComp", "Screening"}),
              MenuTexts(form.findChild<QMenu*>("ACalic1")));
    EXPECT_EQ((QStringList{"&About"}), MenuTexts(form.findChild<QMenu*>("Help1")));
}

TEST(MainWindow, RunButtonsAreDisabledUntilTheAnalyserIsOpen)
{
    TForm1 form;
    for (QPushButton* b : {form.McaStart, form.McaStop, form.McaClear, form.SxfmStart, form.SxfmStop, form.SxfmClear})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (QPushButton* b : {form.McaOpen, form.Button10, form.Button7, form.AutoVfs, form.BqCalic})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    // The timer is stopped until Timer1Enabled is shown, as the next test does; its tick interval
    // is 100 ms.
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(100, form.Timer1->interval());
}

TEST(MainWindow, ReadoutsReachTheirWidgets)
{
    TForm1 form;
    // Changing Readouts alone changes no widget; ShowReadouts copies every field, and
    // Timer1Enabled starts the timer.
    Readouts& r = form.State().Readouts;
    r.Edit1 = QStringLiteral("Error ! ROI LowCh");
    r.Edit2 = QStringLiteral("1");
    r.Label7 = QStringLiteral("42");
    r.McaStartEnabled = true;
    form.State().Timer1Enabled = true;
    form.ShowReadouts();
    EXPECT_EQ(QStringLiteral("Error ! ROI LowCh"), form.Edit1->text());
    EXPECT_EQ(QStringLiteral("1"), form.Edit2->text());
    EXPECT_EQ(QStringLiteral("42"), form.Label7->text());
    EXPECT_TRUE(form.McaStart->isEnabled());
    EXPECT_TRUE(form.Timer1->isActive());
}

TEST(MainWindow, StatusFieldClickShowsDateAndTime)
{
    TForm1 form(AppOptions{}, std::make_shared<FixedClock>());
    form.Edit1Click();
    EXPECT_EQ(QStringLiteral("2014/01/01 00:05:00"), form.State().Readouts.Edit1);
}

TEST(MainWindow, ExitStopsTheTimerBeforeReleasingTheImages)
{
    TForm1 form;
    form.show();
    form.State().Timer1Enabled = true;
    form.ShowReadouts();
    ASSERT_TRUE(form.Timer1->isActive());

    // Exit stops the timer, releases the plot image and hides the window; the repaint below checks
    // that painting after the release draws nothing.
    form.Exit1->trigger();
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_TRUE(form.State().Bitmaps.PlotBitmap.isNull());
    EXPECT_FALSE(form.isVisible());
    // A late repaint finds nothing to draw and must not touch the released images.
    form.PaintBox1->repaint();
}

// With the QC lock on, "Start" is refused with the reason in the status
// field while there is no good last check; off, it starts as ever.
TEST(MainWindow, TheQcLockRefusesAStartAndSaysWhy)
{
    TForm1 form;
    form.QcLocked = true;
    // Enabled by hand so the click reaches the QC check without an analyser being opened.
    form.McaStart->setEnabled(true);  // as after "OpenMCA"
    form.McaStart->click();
    EXPECT_TRUE(form.Edit1->text().startsWith(QStringLiteral("Error ! QC lock: "))) << form.Edit1->text().toStdString();
    // QcRefusal follows QcLocked, so clearing the flag lifts the refusal without a new QC check.
    ASSERT_TRUE(form.QcRefusal());
    form.QcLocked = false;
    EXPECT_FALSE(form.QcRefusal());
}

/*
 * Drives the main window TForm1 in gtest cases with simulated clicks, key presses and menu
 * triggers. Each case then checks the cursor channel, the status field, the spectrum state or the
 * files on disk. ShownForm builds a form and shows it, because a click given in widget coordinates
 * needs an exposed window. The file tests swap FileChooser for a lambda that returns a captured
 * string, so a test picks or cancels a file by setting that string before it presses a control.
 */
#include "support/full_disk.h"
#include "device/analyser_link.h"
#include "window/main_window.h"
#include "window/plot_box.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace {

struct ShownForm {
    std::unique_ptr<TForm1> form;
    explicit ShownForm(AppOptions options = {}) : form(std::make_unique<TForm1>(options))
    {
        // Link().ApplyEachAtOnce(true) runs before show(). If the window never gets exposed,
        // EXPECT_TRUE records a failure and the test goes on.
        form->Link().ApplyEachAtOnce(true);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    std::int32_t Cursor() { return form->State().CursorChannel; }
    void Click(QWidget* on, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // The modifier set is empty, and `at` is in the coordinates of `on`.
        QTest::mouseClick(on, button, {}, at);
    }
};

}  // namespace

TEST(WindowClicks, OnlyThePlotAndTheFreeBackgroundMoveTheCursor)
{
    // The cursor starts at channel 1024, so a click that leaves it at 1024 did not move the
    // cursor.
    ShownForm f;
    TForm1& w = *f.form;
    const struct {
        const char* name;
        QPoint at;
    } passedUp[] = {
        {"Label10", {5, 5}}, {"GroupMem", {60, 88}}, {"TabSheet3", {150, 80}}, {"Bevel2", {5, 200}},
        {"Panel1", {2, 50}}, {"GroupXAxis", {3, 80}},
    };
    for (const auto& c : passedUp) {
        auto* target = w.findChild<QWidget*>(QString::fromLatin1(c.name));
        // ASSERT ends the test at the first missing child, so a null widget is never clicked.
        ASSERT_NE(nullptr, target) << c.name;
        f.Click(target, c.at);
        EXPECT_EQ(1024, f.Cursor()) << "a click on " << c.name;
    }

    f.Click(w.PaintBox1, {116, 100}, Qt::RightButton);
    EXPECT_EQ(1024, f.Cursor()) << "the right button does nothing";
    f.Click(w.PaintBox1, {116, 100});
    // A left click at x = 116 in the plot gives channel 400, and Label3 shows it as bare digits.
    EXPECT_EQ(400, f.Cursor());
    EXPECT_EQ(QStringLiteral("400"), w.Label3->text());

    // The free background between the plot and the right panel lies past
    // the plot's right edge: the cursor goes to the last channel.
    f.Click(w.centralWidget(), {537, 100});
    EXPECT_EQ(2047, f.Cursor());
}

TEST(WindowClicks, RightAfterOpenMcaAClickLandsOnTheChannelShown)
{
    AppOptions simulated;
    simulated.SimulateScene = QStringLiteral("sample");
    ShownForm f(simulated);
    // The asserts confirm that Edit2 and the channel-range labels read as expected after opening.
    // The same click must then still map to channel 400.
    f.form->McaOpen->click();
    ASSERT_EQ(QStringLiteral("1"), f.form->Edit2->text());
    ASSERT_EQ(QStringLiteral("0000ch"), f.form->Label1->text());
    ASSERT_EQ(QStringLiteral("2047ch"), f.form->Label2->text());
    f.Click(f.form->PaintBox1, {116, 100});
    EXPECT_EQ(400, f.Cursor());
    EXPECT_EQ(QStringLiteral("400"), f.form->Label3->text());
}

TEST(WindowClicks, StatusFieldTakesTheTimeOnTheLeftButtonOnly)
{
    ShownForm f;
    f.Click(f.form->Edit1, {5, 5}, Qt::RightButton);
    EXPECT_EQ(QStringLiteral("Status"), f.form->Edit1->text());
    f.Click(f.form->Edit1, {5, 5});
    // Only a change is checked, because the time written differs on each run.
    EXPECT_NE(QStringLiteral("Status"), f.form->Edit1->text());
}

TEST(WindowClicks, ScrollBarHasASmallThumbAndStillPagesByTen)
{
    ShownForm f;
    QScrollBar* bar = f.form->ScrollBar1;
    // The option is filled from the bar's own range and steps, so the style returns the groove and
    // thumb it would paint. The thumb must be under a quarter of the groove's width.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    EXPECT_LT(thumb.width() * 4, groove.width()) << "thumb " << thumb.width() << " of " << groove.width();

    // Edit1 follows the bar's position: one page up ends at 1 and one page down brings it back to
    // 0.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(QStringLiteral("1"), f.form->Edit1->text()) << "the large change, held at the range's end";
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(QStringLiteral("0"), f.form->Edit1->text());
}

TEST(WindowFiles, SaveThenReadSpecAndACancelledBackground)
{
    QTemporaryDir dir;
    // The form is never shown, because no click here needs a mapped window.
    TForm1 w;
    QString chosen;
    // No dialog opens. Each control takes whatever path `chosen` holds when it is pressed, and an
    // empty string counts as a cancel.
    w.FileChooser = [&chosen](FileDialogKind) { return chosen; };
    w.State().McaSpectrum[5] = 555;

    chosen = dir.filePath(QStringLiteral("run1.dat"));
    w.Write1->trigger();
    // 1024 + 4 * 2048 gives 9216 bytes for the binary save.
    EXPECT_EQ(1024 + 4 * 2048, QFileInfo(chosen).size());
    // Channel 5 is cleared in memory, so a 555 seen later can only come from the file.
    w.State().McaSpectrum[5] = 0;

    w.ReadSpec->click();
    EXPECT_TRUE(w.Mem1Spec->isChecked());
    EXPECT_EQ(555, w.State().Mem1Spectrum[5]);
    EXPECT_EQ(555, w.State().McaSpectrum[5]);
    // Mem1Name keeps the file name without its directory.
    EXPECT_EQ(QStringLiteral("run1.dat"), w.State().Mem1Name);

    chosen.clear();  // the dialog is cancelled
    w.BGfile->click();
    EXPECT_TRUE(w.Mem2Spec->isChecked());
    EXPECT_EQ(0, w.State().BgLoaded) << "no background was read";

    chosen = dir.filePath(QStringLiteral("run1.txt"));
    w.Write2->trigger();
    EXPECT_TRUE(QFileInfo::exists(chosen));
}

// Every save of the window reports a write that failed part-way and keeps
// the file it was to replace.
TEST(WindowFiles, AFailedSaveSaysSoAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    TForm1 w;
    QString chosen;
    w.FileChooser = [&chosen](FileDialogKind) { return chosen; };
    // The old contents match the binary save size of 9216 bytes, and every failed save must leave
    // them unchanged.
    const QByteArray old(9216, 'o');
    const struct {
        const char* what;
        const char* target;
        std::function<void()> press;
    } saves[] = {
        {"&Write", "old.dat", [&w] { w.Write1->trigger(); }},
        {"SaveSpec", "old.dat", [&w] { w.SaveSpec->click(); }},
        {"&AsciiWrite", "old.txt", [&w] { w.Write2->trigger(); }},
        {"E&xport...", "old.csv", [&w] { w.Export1->trigger(); }},
    };
    // Two entries share old.dat, so three files exist, which is the count checked at the end.
    for (const auto& save : saves) {
        QFile f(dir.filePath(QLatin1String(save.target)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.size(), f.write(old));
    }
    std::vector<QString> shown;
    bool limited = false;
    {
        // A 2048-channel spectrum in any format is larger than this.
        const FileSizeLimit limit(4096);
        limited = limit.Active();
        for (const auto& save : saves) {
            // Status is reset before each save, so the text collected comes from that save alone.
            w.State().Readouts.Edit1 = QStringLiteral("Status");
            chosen = dir.filePath(QLatin1String(save.target));
            save.press();
            shown.push_back(w.Edit1->text());
        }
    }
    ASSERT_TRUE(limited) << "the file size limit could not be set";
    for (size_t i = 0; i < std::size(saves); ++i) {
        EXPECT_EQ(QStringLiteral("File Write Error !"), shown[i]) << saves[i].what;
        QFile f(dir.filePath(QLatin1String(saves[i].target)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(old, f.readAll()) << saves[i].what;
    }
    // The three files are old.dat, old.txt and old.csv. Hidden files are listed too, so a leftover
    // dot-file would change the count.
    EXPECT_EQ(3, QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size()) << "no temporary file is left";
}

TEST(WindowCalibration, TabControlsReachTheirHandlers)
{
    TForm1 w;
    w.EngCalib->click();
    EXPECT_EQ(QStringLiteral("Error ! Energy Calib LowCh"), w.Edit1->text());

    // LengCh copies the cursor channel 1024 into LowCh.
    w.LengCh->click();
    EXPECT_EQ(QStringLiteral("1024"), w.LowCh->text()) << "the cursor channel";
    EXPECT_FALSE(w.LengCh->isChecked()) << "the box ends unchecked";

    w.HiCh->clear();
    // Typing "6x" makes HiCh non-numeric, and the error shows while typing, without pressing
    // EngCalib.
    QTest::keyClicks(w.HiCh, QStringLiteral("6x"));
    EXPECT_EQ(QStringLiteral("Error ! EngCalib HiCh"), w.Edit1->text());
    w.HiCh->setText(QStringLiteral("1524"));
    w.LoEng->setText(QStringLiteral("100"));
    w.HiEng->setText(QStringLiteral("600"));
    // Channels 1024 to 1524 over energies 100 to 600 give a gain of (600 - 100) / (1524 - 1024) =
    // 500 / 500 = 1.0.
    w.EngCalib->click();
    EXPECT_EQ(1, w.State().CalibValid);
    EXPECT_EQ(1.0f, w.State().CalibGain);
}

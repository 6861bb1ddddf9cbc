/*
 * Opens the simulated analyser through the main window, with each link rule applied at once so
 * every click's exchange ends before the next line. It checks that the run buttons come on with a
 * simulated scene and stay off with an error shown without one, and that a clock sync shows the
 * command sent. The fixed clock makes that command identical on every run.
 */
#include "device/analyser_link.h"
#include "window/main_window.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

struct FixedClock final : Clock {
    QDateTime Now() const override { return QDateTime(QDate(2014, 1, 1), QTime(0, 5)); }
};

// Options naming the "sample" simulated scene; default options name none, which the error test
// relies on.
AppOptions Simulated()
{
    AppOptions options;
    options.SimulateScene = QStringLiteral("sample");
    return options;
}

TEST(LinkWindow, OpenMcaFindsTheSimulatedAnalyser)
{
    TForm1 form(Simulated(), std::make_shared<FixedClock>());
    form.Link().ApplyEachAtOnce(true);
    ASSERT_FALSE(form.McaStart->isEnabled());
    form.McaOpen->click();
    EXPECT_EQ(form.Edit2->text(), "1");
    for (QPushButton* b : {form.McaStart, form.McaStop, form.McaClear, form.SxfmStart, form.SxfmStop, form.SxfmClear})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

TEST(LinkWindow, WithoutAnAnalyserOpenMcaShowsError)
{
    TForm1 form(AppOptions{}, std::make_shared<FixedClock>());
    form.Link().ApplyEachAtOnce(true);
    form.McaOpen->click();
    EXPECT_EQ(form.Edit2->text(), "Error");
    EXPECT_FALSE(form.McaStart->isEnabled());
}

TEST(LinkWindow, ClockSyncShowsTheCommandSent)
{
    TForm1 form(Simulated(), std::make_shared<FixedClock>());
    form.Link().ApplyEachAtOnce(true);
    form.McaOpen->click();
    form.ClockSYNC1->trigger();
    EXPECT_EQ(form.Edit1->text(), "$t1401010005;");
}

}  // namespace

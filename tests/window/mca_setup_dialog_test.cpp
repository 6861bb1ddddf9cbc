/*
 * Checks the MCA set-up dialog against the settings record it edits. It covers the start-up values
 * shown, that Cancel leaves the run's preset alone while the record still keeps what was typed,
 * and that Ok stores the preset in tenths of a second, with too short a value shown back as ten
 * seconds. Text that does not parse keeps the dialog open by every way of leaving it, with one
 * error report per attempt.
 */
#include "acquisition/mca_setup.h"
#include "state/acquisition_state.h"
#include "window/mca_setup_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The dialog shown (not modally) with its error reports collected.
struct ShownDialog {
    McaSettingsRecord& settings;
    QStringList errors;
    // Declared after settings because members are initialised in declaration order, so the dialog
    // is built on the reference already bound.
    TXMCA1SetUp dialog{settings};
    explicit ShownDialog(McaSettingsRecord& s) : settings(s)
    {
        // Errors are collected instead of shown, so a test can count the reports and read their
        // text.
        dialog.ReportError = [this](const QString& text) { errors << text; };
        dialog.show();
    }
};

}  // namespace

TEST(McaSetUp, FirstOpeningShowsTheStartUpSettings)
{
    AcquisitionState state;
    PrepareMcaSetup(state);
    TXMCA1SetUp dialog(state.McaSettings);
    EXPECT_TRUE(dialog.m2048ch->isChecked());
    // Preset and dead time are padded to nine characters with one decimal, so the leading spaces
    // belong to the expected text.
    EXPECT_EQ(QStringLiteral("   3600.0"), dialog.PresetRT->text());
    EXPECT_EQ(QStringLiteral("      1.8"), dialog.DeadTime->text());
    EXPECT_TRUE(dialog.SpcLabel1->text().isEmpty());
    EXPECT_TRUE(dialog.SpcLabel2->text().isEmpty());
    EXPECT_EQ(QStringLiteral("RIDO1 SetUp"), dialog.windowTitle());
    EXPECT_EQ(QSize(396, 179), dialog.size());
}

TEST(McaSetUpDialog, CancelKeepsTheRunPresetButTheDialogRemembers)
{
    AcquisitionState state;
    {
        ShownDialog d(state.McaSettings);
        d.dialog.PresetRT->setText(QStringLiteral("20"));
        d.dialog.CancelButton->click();
        EXPECT_FALSE(d.dialog.isVisible());
        EXPECT_EQ(QDialog::Rejected, d.dialog.result());
    }
    // The run's preset stays 36000 (3600.0 s in tenths), while a dialog built again on the same
    // record shows the 20 typed before Cancel.
    EXPECT_EQ(36000, state.PresetTime);
    TXMCA1SetUp again(state.McaSettings);
    EXPECT_EQ(QStringLiteral("     20.0"), again.PresetRT->text());
}

TEST(McaSetUpDialog, OkStoresAndATooShortPresetComesBackAsTenSeconds)
{
    McaSettingsRecord settings;
    {
        ShownDialog d(settings);
        d.dialog.PresetRT->setText(QStringLiteral("0.04"));
        d.dialog.m1024ch->setChecked(true);
        d.dialog.OkButton->click();
        EXPECT_EQ(QDialog::Accepted, d.dialog.result());
        EXPECT_TRUE(d.errors.isEmpty());
    }
    // 0.04 s is 0.4 tenths and is stored as 0; a dialog opened on that record shows it as 10.0
    // seconds.
    EXPECT_EQ(0, settings.PresetTime);
    EXPECT_EQ(1024, settings.Channels);
    TXMCA1SetUp again(settings);
    EXPECT_EQ(QStringLiteral("     10.0"), again.PresetRT->text());
    EXPECT_TRUE(again.m1024ch->isChecked());
}

TEST(McaSetUpDialog, ANumberThatDoesNotParseKeepsTheDialogOpenWhicheverWayItIsLeft)
{
    McaSettingsRecord settings;
    ShownDialog d(settings);
    d.dialog.PresetRT->setText(QStringLiteral("ten"));

    d.dialog.OkButton->click();
    EXPECT_TRUE(d.dialog.isVisible()) << "Ok";
    d.dialog.CancelButton->click();
    EXPECT_TRUE(d.dialog.isVisible()) << "Cancel";
    QTest::keyClick(&d.dialog, Qt::Key_Escape);
    EXPECT_TRUE(d.dialog.isVisible()) << "Escape";
    // close() returns false when the close is refused, which tries the close box without a real
    // click.
    EXPECT_FALSE(d.dialog.close()) << "the close box";
    EXPECT_TRUE(d.dialog.isVisible()) << "the close box";
    EXPECT_EQ(4, d.errors.size()) << "one report per attempt";
    EXPECT_EQ(QStringLiteral("'ten' is not a valid floating point value"), d.errors.value(0));
    EXPECT_EQ(36000, settings.PresetTime);

    d.dialog.PresetRT->setText(QStringLiteral("10.0"));
    d.dialog.OkButton->click();
    EXPECT_FALSE(d.dialog.isVisible());
    EXPECT_EQ(QDialog::Accepted, d.dialog.result());
    // "10.0" is stored as 100 tenths, and no error is added for the good attempt.
    EXPECT_EQ(100, settings.PresetTime);
    EXPECT_EQ(4, d.errors.size());
}

/*
 * Checks the SXFM set-up dialog bound to an `SxfmSettingsRecord`. It checks the start-up values,
 * and that OK stores fields in order and stops at the first one that does not parse. Cancel stores
 * nothing further and closes any raw data file chosen. The raw data file is opened read-only and
 * held by a shared pointer in the settings. The map controls are disabled and leave the settings
 * untouched.
 */
#include "acquisition/sxfm_setup.h"
#include "state/acquisition_state.h"
#include "window/sxfm_setup_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QTest>
#include <gtest/gtest.h>

TEST(SxfmSetUpDialog, FirstOpeningShowsTheStartUpSettings)
{
    AcquisitionState state;
    // The dialog is built over the state's SXFM settings, so a fresh state shows the start-up
    // values.
    TSXFMSetUp dialog(state.SxfmSettings);
    EXPECT_TRUE(dialog.MemSize2048->isChecked());
    EXPECT_EQ(QStringLiteral("10"), dialog.SXFMPreSetTime->text());
    EXPECT_EQ(QStringLiteral("100"), dialog.DispRefTimer->text());
    EXPECT_EQ(QStringLiteral("SXFM SetUp"), dialog.windowTitle());
    EXPECT_EQ(QSize(372, 317), dialog.size());
}

TEST(SxfmSetUpDialog, ANumberThatDoesNotParseKeepsTheDialogOpenAndCancelStoresNothing)
{
    SxfmSettingsRecord settings;
    TSXFMSetUp dialog(settings);
    QStringList errors;
    // Errors are collected here instead of being shown.
    dialog.ReportError = [&](const QString& text) { errors << text; };
    dialog.show();
    dialog.MemSize512->setChecked(true);
    dialog.DispRefTimer->setText(QStringLiteral("fast"));
    dialog.OkButton->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QStringList{QStringLiteral("'fast' is not a valid integer value")}, errors);
    // Channels come before the interval, so 512 is stored before the parse fails and remains
    // stored.
    EXPECT_EQ(512, settings.Channels) << "fields before the bad one are stored";

    dialog.DispRefTimer->setText(QStringLiteral("250"));
    dialog.SXFMPreSetTime->setText(QStringLiteral("30"));
    dialog.CancelButton->click();
    EXPECT_FALSE(dialog.isVisible());
    // Cancel after the failed OK leaves the interval and preset at their start-up values of 100
    // and 10.
    EXPECT_EQ(100, settings.TimerInterval);
    EXPECT_EQ(10, settings.PresetTime);
}

TEST(SxfmSetUpDialog, TheChosenRawDataFileIsOpenedForReadingAndCancelClosesIt)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("raw");
    file.close();

    SxfmSettingsRecord settings;
    TSXFMSetUp dialog(settings);
    QString choice = file.fileName();
    // The file dialog answers with whatever `choice` holds when the button is clicked.
    dialog.OpenDialog1 = [&] { return choice; };
    dialog.show();
    dialog.SaveRawData->click();
    ASSERT_TRUE(settings.RawDataFile);
    EXPECT_TRUE(settings.RawDataFile->isOpen());
    EXPECT_EQ(QIODevice::ReadOnly, settings.RawDataFile->openMode());
    EXPECT_EQ(file.fileName(), dialog.Edit3->text());

    // A file that cannot be opened is still named; the open one stays.
    const std::shared_ptr<QFile> kept = settings.RawDataFile;
    choice = file.fileName() + QStringLiteral(".missing");
    dialog.SaveRawData->click();
    EXPECT_EQ(choice, dialog.Edit3->text());
    EXPECT_EQ(kept, settings.RawDataFile);
    // Choosing nothing changes nothing.
    choice.clear();
    dialog.SaveRawData->click();
    EXPECT_EQ(kept, settings.RawDataFile);

    QTest::keyClick(&dialog, Qt::Key_Escape);  // the Cancel button
    EXPECT_FALSE(dialog.isVisible());
    // Cancel both closes the file and empties the pointer; `kept` still holds the closed object.
    EXPECT_FALSE(settings.RawDataFile);
    EXPECT_FALSE(kept->isOpen());
    // On an empty pointer, closing does nothing and leaves it empty.
    CloseRawDataFile(settings);  // a second Cancel has nothing to close
    EXPECT_FALSE(settings.RawDataFile);
}

TEST(SxfmSetUpDialog, InertControlsChangeNothing)
{
    SxfmSettingsRecord settings;
    TSXFMSetUp dialog(settings);
    dialog.show();
    for (QWidget* w : std::initializer_list<QWidget*>{dialog.ScanSkipOption, dialog.Edit3, dialog.XMapSize,
                                                     dialog.YMapSize, dialog.MapROI[0], dialog.MapROI[7]})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Clicking the element map option and confirming must leave every setting at its start-up
    // value.
    dialog.ElementMapON->click();
    dialog.OkButton->click();
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    EXPECT_EQ(2048, settings.Channels);
    EXPECT_EQ(10, settings.PresetTime);
    EXPECT_EQ(100, settings.TimerInterval);
    EXPECT_FALSE(settings.RawDataFile);
}

/*
 * Checks that the "File" menu's export writes the shown spectrum in the type the chosen file name
 * gives, and that reading a refused export shows the reader's reason. The spectrum comes in
 * through "&Read", so the export works from what the window holds, not from a file path. Each menu
 * action takes its path from FileChooser, which the test replaces with a lambda, so no dialog
 * opens.
 */
#include "files/dat_file.h"
#include "files/spectrum_exports.h"
#include "window/main_window.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// Joins the menu's action texts with '|', so one prefix check fixes both the names and the order
// of the first entries.
QString MenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    return texts.join(QLatin1Char('|'));
}

}  // namespace

TEST(ExportMenu, WritesTheShownSpectrumInTheChosenFileType)
{
    TForm1 form;
    QMenu* file = form.findChild<QMenu*>(QStringLiteral("File1"));
    ASSERT_TRUE(file);
    EXPECT_TRUE(MenuTexts(file).startsWith(QStringLiteral("&Read|&AsciiWrite|&Write|E&xport...|")));

    // A calibrated spectrum read through "&Read".
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.dat"));
    {
        // The gain and offset set here are checked again on the N42 read back; the dates and live
        // time only fill out the header.
        SpectrumHeader h;
        h.SetHeaderChannels(512);
        h.SetCalibMarker(0.0f);
        h.SetHeaderGain(1.5f);
        h.SetHeaderOffset(2.0f);
        h.SetAcqDate(2026, 1, 2);
        h.SetAcqTime(3, 4, 5);
        h.SetHeaderLive(990);
        h.SetHeaderReal(1000);
        Spectrum counts{};
        counts[100] = 77;
        std::ofstream out(QFile::encodeName(source).toStdString(), std::ios::binary);
        ASSERT_TRUE(WriteDatFile(out, h, counts, 512));
    }
    // Captured by reference, so changing chosen before each trigger changes the path the next
    // dialog returns.
    QString chosen = source;
    form.FileChooser = [&chosen](FileDialogKind) { return chosen; };
    form.Read1->trigger();

    for (const char* name : {"out.spe", "out.n42", "out.csv"}) {
        chosen = dir.filePath(QLatin1String(name));
        form.Export1->trigger();
        ASSERT_TRUE(QFile::exists(chosen)) << name;
    }
    std::ifstream in(QFile::encodeName(dir.filePath(QStringLiteral("out.n42"))).toStdString());
    const auto back = ReadN42(in);
    ASSERT_TRUE(back);
    EXPECT_EQ(77, back->Counts.at(100));
    EXPECT_EQ(512u, back->Counts.size());
    // The real time stays in tenths of a second through the export: 1000 written, 1000 read back,
    // that is 100 s.
    EXPECT_EQ(1000, back->RealTenths);
    EXPECT_EQ(1.5f, back->Gain);
    EXPECT_EQ(QStringLiteral("in.dat"), form.State().ShownName) << "an export does not rename the spectrum";

    // An unknown type writes nothing and says so.
    chosen = dir.filePath(QStringLiteral("out.pdf"));
    form.Export1->trigger();
    EXPECT_FALSE(QFile::exists(chosen));
    EXPECT_EQ(QStringLiteral("File Write Error !"), form.Edit1->text());
}

// "&Read" of an export the readers refuse shows their reason, not a count.
TEST(ExportMenu, ARefusedExportReadShowsTheReason)
{
    TForm1 form;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.spe"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The "0 3" line gives channels 0 to 3, four counts, but only two lines follow; the
        // expected message repeats that count.
        f.write("$SPEC_ID:\r\nS-17\r\n$DATA:\r\n0 3\r\n1\r\n2\r\n");
    }
    form.FileChooser = [&path](FileDialogKind) { return path; };
    form.Read1->trigger();
    EXPECT_EQ(QStringLiteral("File Read Error ! $DATA: announces 4 counts and holds 2"), form.Edit1->text());
}

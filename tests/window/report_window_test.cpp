/*
 * Checks how the main window writes reports when no printer is used. The "PlotLpt" and "PrintSpec"
 * buttons each write a PDF into a temporary folder, named from the fixed clock's time. The
 * window's first field shows where each page went, and a second page in the same second gets a
 * "-2" suffix. A page that cannot be written reports "Print Error !" and leaves the plot bitmaps
 * and colours as they were. `ReportPdfFolder` is checked separately, against a home directory that
 * the test swaps in.
 */
#include "report/report_output.h"
#include "device/analyser_link.h"
#include "window/main_window.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Pins `Now` so the date-stamped file names are known in advance, and so both clicks in one case
// fall in the same second.
class FixedClock final : public Clock {
public:
    QDateTime Now() const override { return QDateTime(QDate(2026, 12, 12), QTime(10, 11, 12)); }
};

// A window whose pages go to PDF files in a temporary folder, never to a
// printer or into the real home.
struct Form {
    QTemporaryDir folder;
    // `folder` is declared first, so it is built before the constructor reads its path and removed
    // only after `form` is destroyed.
    TForm1 form{AppOptions{}, std::make_shared<FixedClock>()};

    Form()
    {
        form.Link().ApplyEachAtOnce(true);
        // With the printer off, pages are written as PDFs into `PdfFolder`.
        form.Printing.UsePrinter = false;
        form.Printing.PdfFolder = folder.path();
    }
    // Builds the absolute path inside the temporary folder that the window is expected to show in
    // `Edit1`.
    QString Pdf(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
};

bool IsPdf(const QString& path)
{
    QFile file(path);
    // A missing file fails at `open` and short-circuits to false; a header-only or nearly empty
    // file fails the size check.
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-" && file.size() > 1000;
}

// Snapshot of what the screen shows. `copy()` makes deep copies, so later drawing on the window's
// bitmaps cannot alter the snapshot, and the defaulted `==` compares all five members.
struct ScreenLook {
    QImage plot, blankPlot, xAxis;
    ColorRef text, back;
    explicit ScreenLook(const AcquisitionState& s)
        : plot(s.Bitmaps.PlotBitmap.copy()), blankPlot(s.Bitmaps.BlankPlot.copy()),
          xAxis(s.Bitmaps.XAxisBitmap.copy()), text(s.TextColor), back(s.BackColor)
    {
    }
    bool operator==(const ScreenLook&) const = default;
};

}  // namespace

TEST(PrintWindow, WithoutAPrinterBothButtonsWriteADatedPdfAndSayWhere)
{
    const struct {
        const char* button;
        const char* first;
        const char* second;
    } cases[] = {
        {"PlotLpt", "tolvane-plot-2026-12-12-101112.pdf", "tolvane-plot-2026-12-12-101112-2.pdf"},
        {"PrintSpec", "tolvane-hcopy-2026-12-12-101112.pdf", "tolvane-hcopy-2026-12-12-101112-2.pdf"},
    };
    for (const auto& c : cases) {
        // A fresh window and folder for each button, so the second case does not see the first
        // case's files.
        Form f;
        auto* button = f.form.findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(nullptr, button) << c.button;
        button->click();
        EXPECT_EQ(f.Pdf(c.first), f.form.Edit1->text()) << c.button;
        EXPECT_TRUE(IsPdf(f.Pdf(c.first))) << c.button;
        // Kept to show that the second click adds a new file rather than overwriting the first.
        const qint64 firstSize = QFile(f.Pdf(c.first)).size();

        // The same second again: a new file beside the first, which stays.
        button->click();
        EXPECT_EQ(f.Pdf(c.second), f.form.Edit1->text()) << c.button;
        EXPECT_TRUE(IsPdf(f.Pdf(c.second))) << c.button;
        EXPECT_EQ(firstSize, QFile(f.Pdf(c.first)).size()) << c.button;
    }
}

TEST(PrintWindow, AFailedPageSaysSoAndLeavesTheScreenAsItWas)
{
    for (const char* button : {"PlotLpt", "PrintSpec"}) {
        Form f;
        // A folder that does not exist makes the PDF write fail.
        f.form.Printing.PdfFolder = f.folder.filePath(QStringLiteral("no such folder"));
        f.form.AutoVfs->click();  // a linear view, which the hard copy must come back to
        ASSERT_EQ(0, f.form.State().LogScale);
        const ScreenLook before(f.form.State());

        f.form.findChild<QPushButton*>(QString::fromLatin1(button))->click();
        EXPECT_EQ(QStringLiteral("Print Error !"), f.form.Edit1->text()) << button;
        // No partly written file may remain in the temporary folder.
        EXPECT_TRUE(QDir(f.folder.path()).entryList(QDir::Files).isEmpty()) << button;
        EXPECT_TRUE(before == ScreenLook(f.form.State())) << button;
    }
}

TEST(PrintWindow, HardCopyLeavesTheScreenColoursAsTheyWere)
{
    Form f;
    const ScreenLook before(f.form.State());
    f.form.PrintSpec->click();
    ASSERT_TRUE(IsPdf(f.Pdf("tolvane-hcopy-2026-12-12-101112.pdf")));
    EXPECT_TRUE(before == ScreenLook(f.form.State()));
}

TEST(PrintWindow, PdfGoesToTheDocumentsFolderOrElseHome)
{
    QTemporaryDir home;
    // The real values are saved so they can be restored afterwards; `XDG_CONFIG_HOME` is
    // redirected too, so no settings of the real user can point the documents folder elsewhere.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));

    // With `Documents` not yet made, the default falls back to the home directory itself.
    const QString withoutDocuments = ReportPdfFolder({});
    QDir(home.path()).mkdir(QStringLiteral("Documents"));
    const QString withDocuments = ReportPdfFolder({});
    // An explicit choice is returned exactly as given.
    const QString chosen = ReportPdfFolder({true, QStringLiteral("/srv/lab")});

    qputenv("HOME", savedHome);
    // `isNull` tells an unset variable from an empty one, so a variable that was absent is unset
    // again rather than set to an empty string.
    savedConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", savedConfig);
    // Absolute paths are compared, so a trailing slash or a relative form does not matter.
    EXPECT_EQ(QDir(home.path()).absolutePath(), QDir(withoutDocuments).absolutePath());
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("Documents"))).absolutePath(), QDir(withDocuments).absolutePath());
    EXPECT_EQ(QStringLiteral("/srv/lab"), chosen);
}

/*
 * Tests that SaveTextDump writes an AcquisitionState as Latin-1 text: a fixed block of header
 * lines, then one "channel,count" line per channel, each ending in a newline. The first test
 * checks exact text, how the count field widens, and that the shown header's times are refreshed.
 * The second test checks that a failed dump returns false, shows an error readout and leaves an
 * existing file unchanged.
 */
#include "files/spectrum_files.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace {

// Splitting on '\n' leaves an empty last element only when the file ends with a newline, so the
// helper removes it, checks that it is empty and returns just the real lines.
QStringList DumpLines(AcquisitionState& s, const QString& path)
{
    EXPECT_TRUE(SaveTextDump(s, path));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    EXPECT_EQ(QString(), lines.takeLast()) << "every line ends with its line end";
    return lines;
}

}  // namespace

TEST(TextDump, HeaderLinesAndOneLinePerChannel)
{
    QTemporaryDir dir;
    auto state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;
    // The later expectations assume each untouched channel of a fresh state dumps its own number:
    // channel 3 gives 3 and channel 1023 gives 1023.
    s.ChannelCount = 1024;
    s.ShownHeader.SetAcqDate(2013, 3, 5);
    s.ShownHeader.SetAcqTime(9, 5, 7);
    s.ShownHeader.SetSampleId(QStringLiteral("rice 12"));
    // Times are in tenths, so 35982 is printed as "3598.2" and 36000 as "3600.0".
    s.LiveTime = 35982;
    s.RealTime = 36000;
    // Edge counts: a negative value, a nine-digit value and the largest 32-bit int. The count
    // field is eight wide, right-aligned, and grows instead of cutting digits.
    s.McaSpectrum[0] = -42;
    s.McaSpectrum[1] = 123456789;
    s.McaSpectrum[2] = 2147483647;

    const QStringList lines = DumpLines(s, dir.filePath(QStringLiteral("rice.txt")));
    // Title, empty line, six labelled lines, size, empty line, heading.
    ASSERT_EQ(11 + 1024, lines.size());
    const QStringList header = {
        QStringLiteral("*** Korvalenti Co., MCA Binary Data to ASCII Data Dump ***"),
        QString(),
        QStringLiteral("Data File Name, rice.txt"),
        QStringLiteral("Data Comment, "),
        QStringLiteral("Sample ID, rice 12"),
        QStringLiteral("Acq. Date, 2013/ 3/ 5,  9: 5: 7"),
        QStringLiteral("Live Time,   3598.2"),
        QStringLiteral("Real Time,   3600.0"),
        QStringLiteral("Mca Ch Size, 1024"),
        QString(),
        QStringLiteral("ch  ,  data"),
    };
    for (int i = 0; i < header.size(); ++i)
        EXPECT_EQ(header[i], lines[i]) << "line " << i;
    EXPECT_EQ(QStringLiteral("   0,     -42"), lines[11]) << "negative counts keep their sign";
    EXPECT_EQ(QStringLiteral("   1,123456789"), lines[12]) << "wide counts widen their field";
    EXPECT_EQ(QStringLiteral("   2,2147483647"), lines[13]);
    EXPECT_EQ(QStringLiteral("   3,       3"), lines[14]);
    EXPECT_EQ(QStringLiteral("1023,    1023"), lines.last());
    // Dumping copies the state's live and real times into ShownHeader, not just into the file.
    EXPECT_EQ(35982, s.ShownHeader.HeaderLive()) << "the header's times are refreshed";
    EXPECT_EQ(36000, s.ShownHeader.HeaderReal());
}

TEST(TextDump, AFailedDumpSaysSoAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    auto state = std::make_unique<AcquisitionState>();
    const QString path = dir.filePath(QStringLiteral("old.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content\n");
    }
    // A negative channel count makes the dump fail, so the test can check both the error readout
    // and that the previous bytes survive.
    state->ChannelCount = -1;
    EXPECT_FALSE(SaveTextDump(*state, path));
    EXPECT_EQ(QStringLiteral("File Write Error !"), state->Readouts.Edit1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("old content\n"), f.readAll());
}

/*
 * Tests how a spectrum is saved to and read from the 1024-byte-header .dat format, and how each
 * save that replaces a file behaves when it fails. Helpers build raw .dat bytes, read
 * little-endian fields back out of a file, and run one save of a measured spectrum while recording
 * what it left behind. The read tests check the byte offsets of a saved header, the refusal of
 * files whose counts do not match their header, and which memory slot and names an accepted read
 * fills. The save tests check that a failed save keeps the old file byte for byte, leaves no
 * temporary file, and leaves the shown header as it was.
 */
#include "acquisition/mca_setup.h"
#include "files/atomic_save.h"
#include "files/dat_file.h"
#include "files/spectrum_exports.h"
#include "files/spectrum_files.h"
#include "state/acquisition_state.h"
#include "support/full_disk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <bit>
#include <memory>
#include <ostream>
#include <unistd.h>
#include <vector>

namespace {

// A file that cannot be opened yields an empty array, so a missing target compares unequal to any
// real contents instead of stopping the test.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERTs here return only from this helper, not from the calling test, so the caller carries
// on after a failed write.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(bytes.size(), f.write(bytes));
}

// Assembles four bytes little-endian. The top byte is widened to 32 bits before its shift so bit
// 31 is never shifted into a signed int; bytes 9C FF FF FF give 0xFFFFFF9C, which is uint32(-100).
std::uint32_t U32(const QByteArray& b, int at)
{
    return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8 | std::uint8_t(b[at + 2]) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// Gives 0..65535 with no sign extension, so a stored colour of 0x8000 reads as 32768.
int U16(const QByteArray& b, int at)
{
    return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8;
}

// Reinterprets the stored bits, so exact float comparisons check the very bit pattern that was
// written.
float F32(const QByteArray& b, int at)
{
    return std::bit_cast<float>(U32(b, at));
}

// A .dat file: a header announcing `announced` channels, then `stored`
// counts (channel c holds c + 1).
QByteArray DatBytes(int announced, int stored)
{
    // Only the channel count and the calibration marker are set; every other header field keeps
    // the default of a fresh SpectrumHeader.
    SpectrumHeader h;
    h.SetHeaderChannels(std::int16_t(announced));
    // Files built here carry marker 1.0f, and the reader treats them as having no calibration: a
    // saved file with a calibration has 0.0f here, and reading one of these files keeps the
    // calibration in force.
    h.SetCalibMarker(1.0f);
    QByteArray bytes(reinterpret_cast<const char*>(h.Bytes().data()), SpectrumHeader::Size);
    // Counts are appended byte by byte, low byte first; `stored` may differ from `announced`,
    // which is how the inconsistent files are made.
    for (int c = 0; c < stored; ++c)
        for (int i = 0; i < 4; ++i)
            bytes.append(char(std::uint32_t(c + 1) >> (8 * i)));
    return bytes;
}

// Each Files gets its own temporary folder, removed when the struct goes out of scope, and a
// freshly constructed state.
struct Files {
    QTemporaryDir dir;
    std::unique_ptr<AcquisitionState> state = std::make_unique<AcquisitionState>();
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

}  // namespace

TEST(SpectrumFile, SavedSpectrumHasItsHeaderAtTheOffsetsAndReadsBackWhole)
{
    Files f;
    AcquisitionState& s = *f.state;
    // 2048 channels give 1024 + 4 * 2048 = 9216 bytes, with no padding.
    s.ChannelCount = 2048;
    for (int c = 0; c < MaxChannels; ++c)
        s.McaSpectrum[size_t(c)] = c * 3 - 100;
    s.CalibValid = 1;
    s.CalibGain = 1.26f;
    s.CalibOffset = -93.999992f;
    // Low channels are stored from offset 94, high channels from 294 and colours from 494, two
    // bytes per table entry; entry 15 therefore lands 30 bytes in.
    s.RoiTable[0] = {1, 1, {}, 686, 756, 0x008000, 0, 0};  // green
    // Only the low 16 bits of a colour are kept: 0xFF0000 stores 0 and reads back 0, while
    // 0x008000 stores 0x8000 and reads back sign-extended as 0xFFFF8000.
    s.RoiTable[15] = {1, 1, {}, 1500, 1600, 0xFF0000, 0, 0};  // blue
    s.LiveTime = 35982;
    s.RealTime = 36000;
    s.PresetTime = 36000;
    s.ShownHeader.SetAcqDate(2013, 3, 5);
    s.ShownHeader.SetDataComment(QStringLiteral("soil"));

    const QString path = f.Path("sample.dat");
    // Besides writing the file, a successful save sets FileName to the full path and ShownName to
    // its last component.
    ASSERT_TRUE(SaveShownSpectrum(s, path));
    EXPECT_EQ(path, s.FileName);
    EXPECT_EQ(QStringLiteral("sample.dat"), s.ShownName);

    const QByteArray b = FileBytes(path);
    ASSERT_EQ(9216, b.size()) << "1024 header bytes and 2048 counts of 4 bytes";
    EXPECT_EQ(QByteArray("Korvalenti Co., Ltd.", 21), b.left(21)) << "with its zero byte";
    EXPECT_EQ(2048, U16(b, 54));
    // Offset 64 holds 0.0f when a calibration is stored, and gain and offset follow at 68 and 72.
    EXPECT_EQ(0.0f, F32(b, 64)) << "a calibration is stored";
    EXPECT_EQ(1.26f, F32(b, 68));
    EXPECT_EQ(-93.999992f, F32(b, 72));
    EXPECT_EQ(2013, U16(b, 80));
    EXPECT_EQ(686, U16(b, 94));
    EXPECT_EQ(756, U16(b, 294));
    EXPECT_EQ(0x8000, U16(b, 494));
    EXPECT_EQ(1600, U16(b, 294 + 30));
    EXPECT_EQ(0, U16(b, 494 + 30)) << "blue's low 16 bits";
    // Real and preset time are both 36000, so these checks place the live time at 712 but do not
    // tell the other two apart.
    EXPECT_EQ(36000u, U32(b, 704));
    EXPECT_EQ(35982u, U32(b, 712));
    EXPECT_EQ(36000u, U32(b, 716));
    EXPECT_EQ(QByteArray("soil"), b.mid(774, 4));
    EXPECT_EQ(std::uint32_t(-100), U32(b, 1024)) << "channel 0 first, little-endian";
    EXPECT_EQ(std::uint32_t(2047 * 3 - 100), U32(b, 1024 + 4 * 2047));

    // Read back into a program that has just started, with Mem1 chosen.
    auto fresh = std::make_unique<AcquisitionState>();
    AcquisitionState& r = *fresh;
    // The reader starts from 1024 channels, so the 2048 it ends with must come from the file's
    // header.
    r.ChannelCount = 1024;
    ASSERT_EQ(ReadOutcome::Accepted, ReadSpectrumFile(r, path, SpectrumSource::Mem1));
    EXPECT_EQ(2048, r.ChannelCount) << "four blocks of 512";
    EXPECT_TRUE(std::equal(s.McaSpectrum.begin(), s.McaSpectrum.begin() + 2048, r.McaSpectrum.begin()));
    EXPECT_EQ(35982, r.LiveTime);
    EXPECT_EQ(36000, r.RealTime);
    EXPECT_EQ(36000, r.PresetTime);
    EXPECT_EQ(1, r.CalibValid);
    EXPECT_EQ(1.26f, r.CalibGain);
    EXPECT_EQ(-93.999992f, r.CalibOffset);
    EXPECT_EQ(686, r.RoiTable[0].LowCh);
    EXPECT_EQ(756, r.RoiTable[0].HighCh);
    EXPECT_EQ(std::int32_t(0xFFFF8000), r.RoiTable[0].Color) << "sign-extended";
    EXPECT_EQ(0, r.RoiTable[15].Color);
    // After an accepted read the display window spans 0..count-1 and the cursor sits at count / 2,
    // here 1024; the readout labels show the same numbers.
    EXPECT_EQ(0, r.DisplayLowChannel);
    EXPECT_EQ(2047, r.DisplayHighChannel);
    EXPECT_EQ(1024, r.CursorChannel);
    EXPECT_EQ(QStringLiteral("0ch"), r.Readouts.Label1);
    EXPECT_EQ(QStringLiteral("2047ch"), r.Readouts.Label2);
    EXPECT_EQ(QStringLiteral("1024"), r.Readouts.Label3);
    EXPECT_EQ(2047, r.DeviceStatus.StatusHighCh()) << "a click maps onto the window read";
    // With Mem1 chosen, the counts, the header and the name are also copied into the Mem1 slot.
    EXPECT_TRUE(std::equal(r.McaSpectrum.begin(), r.McaSpectrum.begin() + 2048, r.Mem1Spectrum.begin()));
    EXPECT_EQ(r.ShownHeader, r.Mem1Header);
    EXPECT_EQ(QStringLiteral("sample.dat"), r.Mem1Name);
    EXPECT_EQ(QStringLiteral("soil"), r.ShownHeader.DataComment());
}

TEST(SpectrumFile, FilesThatDoNotHoldWhatTheyAnnounceAreRefusedWithoutTouchingTheSpectrum)
{
    // Edit1 shows the channels found in complete 512-count blocks, capped at sixteen blocks. For
    // example, 600 stored counts hold one complete block and show "512", 9000 counts show 8192
    // rather than 17 blocks, and 5000 counts show nine blocks, "4608".
    const struct {
        const char* what;
        int announced, stored;
        const char* shown;
    } cases[] = {
        {"256 announced, one count short", 256, 255, "0"},
        {"256 announced, a complete block beyond them", 256, 1024, "1024"},
        {"700 announced, short inside their last block", 700, 600, "512"},
        {"2048 announced over 1024 stored", 2048, 1024, "1024"},
        {"truncated inside the first block", 1024, 500, "0"},
        {"5000 channels, more than the arrays hold", 5000, 5000, "4608"},
        {"4608 announced and stored: too many for the arrays", 4608, 4608, "4608"},
        {"no channels at all", 0, 0, "0"},
        {"a negative count announced", -1024, 1024, "1024"},
        {"sixteen blocks and more", 8192, 9000, "8192"},
    };
    // Each case gets a fresh state, so the before-copies hold the defaults and any write to them
    // shows up as a difference.
    for (const auto& c : cases) {
        Files f;
        AcquisitionState& s = *f.state;
        s.McaHeader.SetSampleId(QStringLiteral("analyser"));
        s.Mem1Header.SetSampleId(QStringLiteral("kept"));
        const Spectrum shownBefore = s.McaSpectrum;
        const Spectrum mem1Before = s.Mem1Spectrum;
        const QString path = f.Path("odd.dat");
        WriteBytes(path, DatBytes(c.announced, c.stored));

        EXPECT_EQ(ReadOutcome::Refused, ReadSpectrumFile(s, path, SpectrumSource::Mem1)) << c.what;
        EXPECT_EQ(QString::fromLatin1(c.shown), s.Readouts.Edit1) << c.what;
        // The count stays at 2048, the value a fresh state holds here, because a refused file
        // changes no channel count.
        EXPECT_EQ(2048, s.ChannelCount) << c.what;
        EXPECT_EQ(shownBefore, s.McaSpectrum) << c.what << ": not half-overwritten";
        EXPECT_EQ(mem1Before, s.Mem1Spectrum) << c.what;
        EXPECT_EQ(QStringLiteral("kept"), s.Mem1Header.SampleId()) << c.what;
        // A refused read puts the analyser's header back on show rather than leaving the file's
        // half-read header.
        EXPECT_EQ(s.McaHeader, s.ShownHeader) << c.what << ": the shown header reverts to the analyser's";
        EXPECT_EQ(QStringLiteral("odd.dat"), s.ShownName) << c.what << ": the name is taken before reading";
        EXPECT_EQ(QString(), s.Mem1Name) << c.what;
    }

    // A file shorter than its header.
    Files f;
    // 700 bytes end before the 1024-byte header does, so not even the announced count can be read.
    WriteBytes(f.Path("short.dat"), DatBytes(1024, 0).left(700));
    EXPECT_EQ(ReadOutcome::Refused, ReadSpectrumFile(*f.state, f.Path("short.dat"), SpectrumSource::Mca));
    EXPECT_EQ(QStringLiteral("0"), f.state->Readouts.Edit1);
}

TEST(SpectrumFile, AcceptedReadsLandWhereTheCheckedMemorySays)
{
    Files f;
    AcquisitionState& s = *f.state;
    // The file holds 1024 channels with counts 1..1024, so channel 1023 holds 1024.
    WriteBytes(f.Path("a.dat"), DatBytes(1024, 1024));
    s.CalibValid = 1;
    s.CalibGain = 0.7f;
    s.CalibOffset = 3.0f;
    const Spectrum mem1 = s.Mem1Spectrum, mem2 = s.Mem2Spectrum, mem3 = s.Mem3Spectrum;

    ASSERT_EQ(ReadOutcome::Accepted, ReadSpectrumFile(s, f.Path("a.dat"), SpectrumSource::Mca));
    EXPECT_EQ(1024, s.ChannelCount);
    EXPECT_EQ(1, s.McaSpectrum[0]);
    EXPECT_EQ(1024, s.McaSpectrum[1023]);
    // Channel 1024 lies beyond the file's 1024 channels; the read leaves it alone, so it still
    // holds the 1024 it held before.
    EXPECT_EQ(1024, s.McaSpectrum[1024]) << "channels above the file keep what they held";
    EXPECT_TRUE(mem1 == s.Mem1Spectrum && mem2 == s.Mem2Spectrum && mem3 == s.Mem3Spectrum)
        << "with MCA checked no memory changes";
    EXPECT_EQ(0.7f, s.CalibGain) << "a file without calibration leaves the one in force";
    EXPECT_EQ(3.0f, s.CalibOffset);
    EXPECT_EQ(1, s.CalibValid);

    // Reading the same file with Mem3 checked copies only the 1024 channels read into Mem3 and
    // gives Mem3 the file's name, while Mem2 stays as it was.
    ASSERT_EQ(ReadOutcome::Accepted, ReadSpectrumFile(s, f.Path("a.dat"), SpectrumSource::Mem3));
    EXPECT_EQ(1024, s.Mem3Spectrum[1023]);
    EXPECT_EQ(1024, s.Mem3Spectrum[1024]) << "only the channels read are copied";
    EXPECT_EQ(QStringLiteral("a.dat"), s.Mem3Name);
    EXPECT_EQ(mem2, s.Mem2Spectrum);
}

TEST(SpectrumFile, NamesAndPathsThatCannotBeKept)
{
    // NamePart splits on both '/' and '\\', and a bare name comes back unchanged.
    EXPECT_EQ(QStringLiteral("a.dat"), NamePart(QStringLiteral("/home/lab/a.dat")));
    EXPECT_EQ(QStringLiteral("b.dat"), NamePart(QStringLiteral("C:\\data\\b.dat")));
    EXPECT_EQ(QStringLiteral("c.dat"), NamePart(QStringLiteral("c.dat")));

    Files f;
    AcquisitionState& s = *f.state;
    s.FileName = QStringLiteral("before.dat");
    // Folder length + 1 + (255 - folder length) comes to exactly 256 characters, whatever the
    // temporary folder is called.
    const QString longPath = f.dir.path() + QLatin1Char('/') + QString(255 - f.dir.path().size(), QLatin1Char('x'));
    ASSERT_EQ(256, longPath.size());
    // 256 characters are refused before anything is written, while 255 are saved at the end of
    // this test, so 255 is the longest path accepted.
    EXPECT_FALSE(SaveShownSpectrum(s, longPath));
    EXPECT_EQ(QString::fromLatin1(PathTooLongMessage), s.Readouts.Edit1);
    EXPECT_EQ(QStringLiteral("before.dat"), s.FileName) << "not cut to another file's name";
    EXPECT_FALSE(QFile::exists(longPath));
    // A read of a too-long path reports NotRead, not Refused.
    EXPECT_EQ(ReadOutcome::NotRead, ReadSpectrumFile(s, longPath, SpectrumSource::Mca));
    EXPECT_TRUE(SaveShownSpectrum(s, longPath.left(255)));

    // A file that cannot be opened is said so; the name is already taken.
    EXPECT_EQ(ReadOutcome::NotRead, ReadSpectrumFile(s, f.Path("missing.dat"), SpectrumSource::Mem1));
    EXPECT_EQ(QString::fromLatin1(ReadErrorMessage), s.Readouts.Edit1);
    EXPECT_EQ(QStringLiteral("missing.dat"), s.ShownName);
}

TEST(SpectrumFile, AFailedSaveLeavesTheOldFileByteForByte)
{
    Files f;
    const QString path = f.Path("kept.dat");
    const QByteArray old = DatBytes(1024, 1024);
    WriteBytes(path, old);

    // A write that fails part-way.
    EXPECT_FALSE(SaveAtomically(path, [](std::ostream& out) {
        out.write("partial", 7);
        return false;
    }));
    EXPECT_EQ(old, FileBytes(path));
    // Only the old file is listed, so the temporary file the partial write went to has been
    // removed.
    EXPECT_EQ(QStringList{QStringLiteral("kept.dat")}, QDir(f.dir.path()).entryList(QDir::Files))
        << "no temporary file is left behind";

    // A spectrum the format cannot carry.
    AcquisitionState& s = *f.state;
    // 5000 channels are more than the format can carry, so the save fails with the write-error
    // message and the old file stays.
    s.ChannelCount = 5000;
    EXPECT_FALSE(SaveShownSpectrum(s, path));
    EXPECT_EQ(QString::fromLatin1(WriteErrorMessage), s.Readouts.Edit1);
    EXPECT_EQ(old, FileBytes(path));

    // A target that is a folder, and one in a folder that does not exist.
    s.ChannelCount = 2048;
    // Edit1 is cleared first, so the message that follows must come from this save.
    s.Readouts.Edit1.clear();
    EXPECT_FALSE(SaveShownSpectrum(s, f.dir.path()));
    EXPECT_EQ(QString::fromLatin1(WriteErrorMessage), s.Readouts.Edit1);
    EXPECT_FALSE(SaveShownSpectrum(s, f.Path("no/such/folder.dat")));

    // A read-only folder (root may write anywhere, so there it proves nothing).
    if (geteuid() != 0) {
        QDir(f.dir.path()).mkdir(QStringLiteral("ro"));
        const QString ro = f.Path("ro/old.dat");
        WriteBytes(ro, old);
        // Read and execute without write, so nothing can be created in the folder; permissions are
        // restored afterwards so the temporary folder can be deleted.
        QFile::setPermissions(f.Path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        s.Readouts.Edit1.clear();
        EXPECT_FALSE(SaveShownSpectrum(s, ro));
        EXPECT_EQ(QString::fromLatin1(WriteErrorMessage), s.Readouts.Edit1);
        EXPECT_EQ(old, FileBytes(ro));
        QFile::setPermissions(f.Path("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST(SpectrumFile, BackgroundIsRememberedOnlyWhenItWasRead)
{
    Files f;
    AcquisitionState& s = *f.state;
    s.FileName = QStringLiteral("/earlier/file.dat");
    // Neither outcome records a background, and the earlier FileName is not taken up as one.
    RememberBackground(s, ReadOutcome::NotRead);
    RememberBackground(s, ReadOutcome::Refused);
    EXPECT_EQ(0, s.BgLoaded);
    EXPECT_EQ(QString(), s.BgFileName);

    WriteBytes(f.Path("bg.dat"), DatBytes(2048, 2048));
    // Only an Accepted read records the background, and the name recorded is the path that was
    // read.
    RememberBackground(s, ReadSpectrumFile(s, f.Path("bg.dat"), SpectrumSource::Mem2));
    EXPECT_EQ(1, s.BgLoaded);
    EXPECT_EQ(f.Path("bg.dat"), s.BgFileName);
}

// The writer writes only the channels in use, so a spectrum whose channels
// are no multiple of 512 ends in a short block; it is read back all the
// same, as long as every channel the header announces is there.
TEST(SpectrumFile, EveryChannelCountTheSetUpOffersReadsBack)
{
    // Every channel count the set-up offers is saved and read back, including counts that are not
    // a multiple of 512.
    for (int channels : McaChannelChoices) {
        Files f;
        AcquisitionState& s = *f.state;
        s.ChannelCount = channels;
        for (int c = 0; c < MaxChannels; ++c)
            s.McaSpectrum[size_t(c)] = 7 * c + 1;
        const QString path = f.Path("spectrum.dat");
        ASSERT_TRUE(SaveShownSpectrum(s, path)) << channels;
        // The file is exactly header plus four bytes per channel in use; a 256-channel save is
        // 2048 bytes.
        ASSERT_EQ(SpectrumHeader::Size + 4 * channels, FileBytes(path).size()) << channels;

        auto fresh = std::make_unique<AcquisitionState>();
        AcquisitionState& r = *fresh;
        ASSERT_EQ(ReadOutcome::Accepted, ReadSpectrumFile(r, path, SpectrumSource::Mem1))
            << channels << " channels, Edit1 says " << r.Readouts.Edit1.toStdString();
        EXPECT_EQ(channels, r.ChannelCount);
        EXPECT_EQ(channels - 1, r.DisplayHighChannel);
        EXPECT_TRUE(std::equal(s.McaSpectrum.begin(), s.McaSpectrum.begin() + channels, r.McaSpectrum.begin()))
            << channels;
        EXPECT_TRUE(std::equal(s.McaSpectrum.begin(), s.McaSpectrum.begin() + channels, r.Mem1Spectrum.begin()))
            << channels;
    }
}

TEST(SpectrumFile, AShortLastBlockIsAcceptedWhenItHoldsTheAnnouncedChannels)
{
    const struct {
        const char* what;
        int announced, stored;
    } cases[] = {
        {"256 channels, as the program writes them", 256, 256},
        {"256 channels, the block filled up to 512", 256, 512},
        {"700 channels: one complete block and a short one", 700, 700},
        {"700 channels and more counts inside their last block", 700, 1000},
    };
    // Accepted here: the counts cover every announced channel and end inside their last block. 256
    // over 512 and 700 over 1000 pass, while 256 over 1024 (a whole extra block) is refused in the
    // test above.
    for (const auto& c : cases) {
        Files f;
        AcquisitionState& s = *f.state;
        const QString path = f.Path("short.dat");
        WriteBytes(path, DatBytes(c.announced, c.stored));
        ASSERT_EQ(ReadOutcome::Accepted, ReadSpectrumFile(s, path, SpectrumSource::Mca))
            << c.what << ": Edit1 says " << s.Readouts.Edit1.toStdString();
        EXPECT_EQ(c.announced, s.ChannelCount) << c.what;
        EXPECT_EQ(1, s.McaSpectrum[0]) << c.what;
        EXPECT_EQ(c.announced, s.McaSpectrum[size_t(c.announced - 1)]) << c.what;
    }
}

namespace {

// The saves of the window that replace a file: "&Write" (and "SaveSpec",
// which runs it), "&AsciiWrite" and "E&xport..." in each of its formats.
struct SaveOperation {
    const char* what;
    const char* target;
    // The three export entries differ only in their target's extension, so ExportShownSpectrum
    // must take the format from the path.
    bool (*save)(AcquisitionState&, const QString&);
};
// Order matters: the size-limit test pairs results[i] with SaveOperations[i].
const SaveOperation SaveOperations[] = {
    {"&Write", "old.dat", SaveShownSpectrum},
    {"&AsciiWrite", "old.txt", SaveTextDump},
    {"E&xport... SPE", "old.spe", ExportShownSpectrum},
    {"E&xport... N42", "old.n42", ExportShownSpectrum},
    {"E&xport... CSV", "old.csv", ExportShownSpectrum},
};

// A good file of 9216 bytes: what the save is about to replace.
QByteArray OldFile()
{
    // 1024 + 4 * 2048 = 9216 bytes.
    return DatBytes(2048, 2048);
}

// A measured 2048-channel spectrum whose times the shown header does not
// hold yet; every save of it is larger than a few kilobytes.
void MeasuredSpectrum(AcquisitionState& s)
{
    s.ChannelCount = 2048;
    for (int c = 0; c < MaxChannels; ++c)
        s.McaSpectrum[size_t(c)] = 100000 + c;
    s.LiveTime = 35982;
    s.RealTime = 36000;
    s.PresetTime = 36000;
    s.ShownHeader.SetAcqDate(2026, 3, 7);
    s.ShownHeader.SetAcqTime(9, 5, 41);
    s.ShownHeader.SetSampleId(QStringLiteral("S-0042"));
}

// What a save left behind.
struct SaveResult {
    bool saved = true;
    QString edit1;
    QByteArray target;
    QStringList files;
    // Compared afterwards with a copy taken before the save, so any header field the save filled
    // in shows up as a change.
    bool headerKept = false;
};

// Runs one save of the measured spectrum onto `path`, in `folder`.
SaveResult RunSave(const SaveOperation& op, const QString& path, const QString& folder)
{
    // Each run starts from its own state, so one save cannot see another save's header.
    const auto state = std::make_unique<AcquisitionState>();
    MeasuredSpectrum(*state);
    const SpectrumHeader before = state->ShownHeader;
    SaveResult r;
    r.saved = op.save(*state, path);
    r.edit1 = state->Readouts.Edit1;
    r.target = FileBytes(path);
    // Hidden files are listed too, so a dot-named temporary file would be caught; sorting by name
    // makes the list comparable with the one taken before.
    r.files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    r.headerKept = state->ShownHeader == before;
    return r;
}

void ExpectFailedAndKept(const SaveOperation& op, const SaveResult& r, const QStringList& filesBefore)
{
    EXPECT_FALSE(r.saved) << op.what << ": reported as saved";
    EXPECT_EQ(QString::fromLatin1(WriteErrorMessage), r.edit1) << op.what;
    EXPECT_EQ(OldFile(), r.target) << op.what << ": the old file, byte for byte (" << r.target.size() << " bytes)";
    EXPECT_EQ(filesBefore, r.files) << op.what << ": no temporary file is left";
    EXPECT_TRUE(r.headerKept) << op.what << ": the shown header is what it was";
}

}  // namespace

TEST(SpectrumFile, ASaveOntoAFullDiskFailsAndKeepsTheOldFile)
{
    FullDisk disk;
    // Without a mounted full disk the test is skipped, with the reason FullDisk gives.
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    for (const SaveOperation& op : SaveOperations) {
        const QString path = disk.Path(QLatin1String(op.target));
        // The old file is written before the disk is filled, so it exists whole when the save
        // starts.
        WriteBytes(path, OldFile());
        ASSERT_TRUE(disk.Fill()) << op.what;
        const QStringList before = disk.Files();
        ExpectFailedAndKept(op, RunSave(op, path, disk.Folder()), before);
        // The space is freed and the target removed, so each operation starts on an empty disk.
        disk.Free();
        QFile::remove(path);
    }
}

// The same without root: a write that the kernel cuts short at a file size
// limit, as a full disk cuts it, wherever in the file that happens.
TEST(SpectrumFile, ASaveWhoseWriteFailsFailsAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    for (const SaveOperation& op : SaveOperations)
        WriteBytes(dir.filePath(QLatin1String(op.target)), OldFile());
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);

    std::vector<SaveResult> results;
    bool limited = false, smallSaved = false;
    {
        // The limit holds only inside this block and is lifted when `limit` goes out of scope,
        // before any result is checked.
        const FileSizeLimit limit(4096);
        limited = limit.Active();
        for (const SaveOperation& op : SaveOperations)
            results.push_back(RunSave(op, dir.filePath(QLatin1String(op.target)), dir.path()));
        // A spectrum within the limit is still saved: the limit is what failed.
        const auto small = std::make_unique<AcquisitionState>();
        small->ChannelCount = 256;
        // 256 channels make 1024 + 1024 = 2048 bytes, under the 4096 limit, so this save succeeds
        // and shows that only the limit made the others fail.
        smallSaved = SaveShownSpectrum(*small, dir.filePath(QStringLiteral("small.dat")));
    }
    // Checked after the block, so a limit that could not be set fails the test instead of letting
    // the other checks pass without meaning.
    ASSERT_TRUE(limited) << "the file size limit could not be set";
    for (size_t i = 0; i < results.size(); ++i)
        ExpectFailedAndKept(SaveOperations[i], results[i], before);
    EXPECT_TRUE(smallSaved);
    EXPECT_EQ(SpectrumHeader::Size + 4 * 256, FileBytes(dir.filePath(QStringLiteral("small.dat"))).size());
}

// What a save was about to write reaches the shown header only when the file
// holds it, also when the file could not even be opened.
TEST(SpectrumFile, AFailedSaveLeavesTheShownHeaderAsItWas)
{
    Files f;
    for (const SaveOperation& op : SaveOperations) {
        // A folder named like the target makes the first path a directory; the second path lies in
        // a folder that does not exist, so that file cannot even be opened.
        ASSERT_TRUE(QDir(f.dir.path()).mkpath(QLatin1String(op.target)));
        for (const QString& path : {f.Path(op.target), f.Path("no/such/folder/") + QLatin1String(op.target)}) {
            const SaveResult r = RunSave(op, path, f.dir.path());
            EXPECT_FALSE(r.saved) << op.what << " onto " << path.toStdString();
            EXPECT_TRUE(r.headerKept) << op.what << " onto " << path.toStdString();
        }
    }

    // A save that succeeds keeps the header it wrote.
    AcquisitionState& s = *f.state;
    // After a successful save the shown header holds the live time, the channel count and the gain
    // that went into the file.
    MeasuredSpectrum(s);
    s.CalibValid = 1;
    s.CalibGain = 0.7f;
    ASSERT_TRUE(SaveShownSpectrum(s, f.Path("saved.dat")));
    EXPECT_EQ(35982, s.ShownHeader.HeaderLive());
    EXPECT_EQ(2048, s.ShownHeader.HeaderChannels());
    EXPECT_EQ(0.7f, s.ShownHeader.HeaderGain());
    const QByteArray written = FileBytes(f.Path("saved.dat"));
    // The header in memory and the first 1024 bytes of the file are identical.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(s.ShownHeader.Bytes().data()), SpectrumHeader::Size),
              written.left(SpectrumHeader::Size));
}

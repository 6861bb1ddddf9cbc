/*
 * Round-trips spectra through the SPE, N42 and CSV exports and checks what each reader accepts,
 * refuses or reports. Most tests build an ExportedSpectrum with Measured, turn it into text with
 * Written (WriteExport into a string), and parse it back through a Reader passed as a function
 * pointer to Read. N42Around and Measurement wrap hand-written channel data in a minimal N42
 * document, so reader edge cases can be tried without writing one first. The later tests go
 * through files in a QTemporaryDir and an AcquisitionState made on the heap, and check what
 * reaches its status field Readouts.Edit1. The file also covers format sniffing and the conversion
 * of an export into a .dat header.
 */
#include "display/spectrum_memories.h"
#include "files/dat_file.h"
#include "files/label_text.h"
#include "files/spectrum_exports.h"
#include "files/spectrum_files.h"
#include "files/spectrum_input.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <limits>
#include <memory>
#include <sstream>

namespace {

// The label mixes a letter outside ASCII with &, < and >. This exercises both the UTF-8 output of
// SPE and the XML escaping of N42, which the version test checks as "&amp; &lt;b&gt;".
const QString ProbeId = QStringLiteral("Probe-\u00c41 & <b>");

// A spectrum as a run leaves it: every channel a different count, zeros
// in runs (as above the last peak), both labels, a date and the times.
ExportedSpectrum Measured(int channels, bool calibrated)
{
    ExportedSpectrum e;
    e.Id = ProbeId;
    e.Comment = QStringLiteral("rice, 1 kg");
    e.Start = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 41));
    // 35987 tenths is 3598.7 s, the same live time N42Around writes as PT3598.7S, so N42 tests
    // that use that wrapper expect 35987 back.
    e.LiveTenths = 35987;
    e.RealTenths = 36000;
    e.Calibrated = calibrated;
    // An uncalibrated spectrum carries gain and offset of zero; the round trip then expects
    // Calibrated false rather than a line through zero.
    e.Gain = calibrated ? 0.7312f : 0;
    e.Offset = calibrated ? -3.25f : 0;
    // c % 97 < 40 makes the first 40 of every 97 channels zero, so each spectrum has runs of 40
    // zeros for CountedZeroes to compress. Any other channel gets (c * 37) % 1000: channel 40
    // gives 1480 % 1000 = 480.
    for (int c = 0; c < channels; ++c)
        e.Counts.push_back(c % 97 < 40 ? 0 : (c * 37) % 1000);
    return e;
}

std::string Written(ExportFormat format, const ExportedSpectrum& e)
{
    std::ostringstream out;
    // A failed write is reported here but the text is still returned, so the caller goes on and
    // its own checks show what the partial output looks like.
    EXPECT_TRUE(WriteExport(out, format, e));
    return out.str();
}

using Reader = std::optional<ExportedSpectrum> (*)(std::istream&, QString*);

// The error pointer defaults to null for callers that only check whether a spectrum came back.
std::optional<ExportedSpectrum> Read(Reader read, const std::string& text, QString* error = nullptr)
{
    std::istringstream in(text);
    return read(in, error);
}

std::optional<ExportedSpectrum> ReadN42Text(const QString& xml, QString* error = nullptr)
{
    // The XML is handed to the reader as UTF-8 bytes through toStdString.
    return Read(ReadN42, xml.toStdString(), error);
}

// An N42 document as other programs write it, around one measurement.
QString N42Around(const QString& measurement, const QString& channelData)
{
    // %1 puts the measurement's own elements before the Spectrum and %2 puts the channel data
    // inside it. The live time is fixed at PT3598.7S for every document built here.
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n<RadInstrumentData xmlns=\"http://physics.nist.gov/N42/2011/N42\">\n"
               "<RadMeasurement id=\"M1\">%1"
               "<Spectrum id=\"S1\"><LiveTimeDuration>PT3598.7S</LiveTimeDuration>%2</Spectrum>"
               "</RadMeasurement></RadInstrumentData>\n")
        .arg(measurement, channelData);
}

QString Measurement(const QString& start)
{
    // PT1H0.5S is 3600.5 s, which is 36005 tenths, the real time the counted-zeroes test expects.
    return QStringLiteral("<MeasurementClassCode>Foreground</MeasurementClassCode><StartDateTime>%1</StartDateTime>"
                          "<RealTimeDuration>PT1H0.5S</RealTimeDuration>")
        .arg(start);
}

}  // namespace

TEST(Exports, EachFormatGivesBackWhatItWrote)
{
    const struct {
        ExportFormat format;
        Reader read;
        // CSV holds only channels, counts and energies, so times, labels and the exact gain and
        // offset are checked only for SPE and N42.
        bool keepsTimesAndLabels;  // the CSV table holds channels and counts only
    } formats[] = {{ExportFormat::Spe, ReadSpe, true}, {ExportFormat::N42, ReadN42, true},
                   {ExportFormat::Csv, ReadCsv, false}};
    for (const auto& f : formats)
        for (int channels : {2048, 4096})
            for (bool calibrated : {true, false}) {
                const ExportedSpectrum e = Measured(channels, calibrated);
                // The first 12 characters of the output name the format in failure messages; the
                // text is written again for the read itself.
                const std::string what =
                    Written(f.format, e).substr(0, 12) + " " + std::to_string(channels) + " calibrated " +
                    std::to_string(calibrated);
                QString error;
                // Every format is tried with 2048 and 4096 channels, with and without a
                // calibration. 4096 is the largest count the readers take, since 4097 channels is
                // refused elsewhere.
                const auto back = Read(f.read, Written(f.format, e), &error);
                ASSERT_TRUE(back) << what << ": " << error.toStdString();
                EXPECT_EQ(e.Counts, back->Counts) << what;
                EXPECT_EQ(calibrated, back->Calibrated) << what;
                if (f.keepsTimesAndLabels) {
                    EXPECT_EQ(e.LiveTenths, back->LiveTenths) << what;
                    EXPECT_EQ(e.RealTenths, back->RealTenths) << what;
                    EXPECT_EQ(e.Start, back->Start) << what;
                    EXPECT_EQ(e.Id, back->Id) << what;
                    EXPECT_EQ(e.Comment, back->Comment) << what;
                    // Written with nine digits: the same floats come back.
                    EXPECT_EQ(e.Gain, back->Gain) << what;
                    EXPECT_EQ(e.Offset, back->Offset) << what;
                } else if (calibrated) {
                    // The table holds energies; the line comes back within
                    // their printed precision.
                    for (int c : {0, 1, channels / 2, channels - 1})
                        EXPECT_NEAR(e.Energy(c), back->Energy(c), 1e-3) << what << " channel " << c;
                }
            }
}

TEST(Exports, SpeIsUtf8WithTheIdAndTheCommentApart)
{
    // The decoder flags any invalid sequence. Decoding the whole file and checking hasError covers
    // the labels wherever they land.
    const std::string spe = Written(ExportFormat::Spe, Measured(16, false));
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8.decode(QByteArray::fromStdString(spe)));
    EXPECT_FALSE(utf8.hasError()) << "the labels reach other programs as valid UTF-8";
    // find returning 0 means the file starts with these lines, in this order, with CRLF endings.
    // The sample ID comes first, then the comment under $SPEC_REM:, then $DATE_MEA:.
    EXPECT_EQ(0u, spe.find("$SPEC_ID:\r\nProbe-\xc3\x84" "1 & <b>\r\n$SPEC_REM:\r\nrice, 1 kg\r\n$DATE_MEA:")) << spe;

    // With one label only, it is the name, and no remark repeats it.
    ExportedSpectrum alone = Measured(16, false);
    // Here the comment text is put in Id and Comment is cleared, so the file must show $SPEC_ID:
    // followed directly by $DATE_MEA:, with no $SPEC_REM: block.
    alone.Id = QStringLiteral("rice, 1 kg");
    alone.Comment.clear();
    const std::string one = Written(ExportFormat::Spe, alone);
    EXPECT_EQ(0u, one.find("$SPEC_ID:\r\nrice, 1 kg\r\n$DATE_MEA:")) << one;

    // Exports of earlier versions wrote the label in 8-bit Latin-1.
    const auto old = Read(ReadSpe, "$SPEC_ID:\r\nProbe-\xc4" "1\r\n$MEAS_TIM:\r\n1 2\r\n$DATA:\r\n0 1\r\n5\r\n6\r\n");
    ASSERT_TRUE(old);
    EXPECT_EQ(QStringLiteral("Probe-\u00c41"), old->Id);
}

TEST(Exports, TheLabelsOfAHeaderGoOutSeparately)
{
    SpectrumHeader h;
    h.SetDataComment(QStringLiteral("rice, 1 kg"));
    h.SetSampleId(QStringLiteral("Probe-\u00c41 & <b>"));
    Spectrum counts{};
    // With both labels set, the sample ID becomes the export's Id and the data comment its
    // Comment. Once the sample ID is empty, the comment moves up into Id and Comment stays empty.
    ExportedSpectrum e = ExportFromHeader(h, counts, 8);
    EXPECT_EQ(ProbeId, e.Id);
    EXPECT_EQ(QStringLiteral("rice, 1 kg"), e.Comment);
    h.SetSampleId(QString());
    e = ExportFromHeader(h, counts, 8);
    EXPECT_EQ(QStringLiteral("rice, 1 kg"), e.Id);
    EXPECT_TRUE(e.Comment.isEmpty());
}

TEST(Exports, CsvHeaderIsTheOneOtherReadersTake)
{
    // With a calibration the first row's energy is the offset: -3.25 + 0.7312 × 0 = -3.25. Without
    // one there is no Energy column.
    EXPECT_EQ(0u, Written(ExportFormat::Csv, Measured(4, true)).find("Channel,Energy,Counts\n0,-3.25,0\n1,"));
    EXPECT_EQ(0u, Written(ExportFormat::Csv, Measured(4, false)).find("Channel,Counts\n0,0\n1,0\n"));
    // Tables from other programs and from earlier versions.
    for (const char* table : {"channel,energy,count\n0,10,5\n1,12,6\n", "\"Energy (keV)\",Counts\r\n10,5\r\n12,6\r\n",
                              "\xef\xbb\xbf" "Channel,Energy,Counts\n0,10,5\n1,12,6\n"}) {
        QString error;
        // Energies 10 and 12 in consecutive rows give Offset 10 and Gain 12 - 10 = 2, and the
        // table counts as calibrated.
        const auto back = Read(ReadCsv, table, &error);
        ASSERT_TRUE(back) << table << ": " << error.toStdString();
        EXPECT_EQ((std::vector<std::int32_t>{5, 6}), back->Counts) << table;
        EXPECT_TRUE(back->Calibrated);
        EXPECT_EQ(10.0f, back->Offset) << table;
        EXPECT_EQ(2.0f, back->Gain) << table;
    }
}

// The standard's own example, and what broke before: an all-zero
// spectrum and a spectrum with zero runs.
TEST(Exports, N42CountedZeroesAreExpanded)
{
    const auto counted = [](const QString& data) {
        return QStringLiteral("<ChannelData compressionCode=\"CountedZeroes\">%1</ChannelData>").arg(data);
    };
    // In CountedZeroes a 0 is followed by the number of zeros it stands for. Tracing "22 5 0 1 2 1
    // 0 2 3 4 0 8 1" gives 22, 5, one zero, 2, 1, two zeros, 3, 4, eight zeros and 1, which are
    // these 18 counts.
    const std::vector<std::int32_t> example{22, 5, 0, 2, 1, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    QString error;
    auto back = ReadN42Text(N42Around(Measurement(QStringLiteral("2026-03-07T09:05:41")),
                                      counted(QStringLiteral("22 5 0 1 2 1 0 2 3 4 0 8 1"))),
                            &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(example, back->Counts);
    // The live time comes from N42Around's PT3598.7S and the real time from Measurement's
    // PT1H0.5S.
    EXPECT_EQ(35987, back->LiveTenths);
    EXPECT_EQ(36005, back->RealTenths);

    // A single pair "0 2048" must expand to 2048 zeros; an all-zero spectrum must not come back
    // empty.
    back = ReadN42Text(N42Around(Measurement(QStringLiteral("2026-03-07T09:05:41")), counted(QStringLiteral("0 2048"))));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::vector<std::int32_t>(2048, 0), back->Counts);

    // A 2048-channel spectrum compressed by hand reads as the same 2048.
    const ExportedSpectrum e = Measured(2048, false);
    QStringList data;
    // This loop compresses the counts the same way the format does. It measures the zero run
    // starting at c, writes "0 run" for a run or the count itself otherwise, and steps past the
    // run or the single count.
    for (size_t c = 0; c < e.Counts.size();) {
        size_t run = 0;
        while (c + run < e.Counts.size() && e.Counts[c + run] == 0)
            ++run;
        data << (run ? QStringLiteral("0 %1").arg(run) : QString::number(e.Counts[c]));
        c += run ? run : 1;
    }
    back = ReadN42Text(N42Around(Measurement(QStringLiteral("2026-03-07T09:05:41")), counted(data.join(' '))));
    ASSERT_TRUE(back);
    EXPECT_EQ(e.Counts, back->Counts);
}

TEST(Exports, N42ChannelDataThatCannotBeReadExactlyIsRefused)
{
    const struct {
        const char* data;
        const char* says;
    } cases[] = {
        {"<ChannelData compressionCode=\"GZip\">1 2 3</ChannelData>", "compressed as \"GZip\""},
        {"<ChannelData compressionCode=\"CountedZeroes\">1 0</ChannelData>", "lacks its number"},
        {"<ChannelData compressionCode=\"CountedZeroes\">1 0 0 4</ChannelData>", "lacks its number"},
        {"<ChannelData compressionCode=\"CountedZeroes\">1 0 4096</ChannelData>", "more than the program holds"},
        {"<ChannelData>1 2.5</ChannelData>", "\"2.5\" in ChannelData is not a count"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(ReadN42Text(N42Around(Measurement(QStringLiteral("2026-03-07T09:05:41")), QLatin1String(c.data)),
                                 &error))
            << c.data;
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << c.data << ": " << error.toStdString();
    }
    QString error;
    // With compressionCode "None" a 0 is an ordinary count, so "1 0 3" is read as three channels
    // and not as a run.
    EXPECT_TRUE(ReadN42Text(N42Around(Measurement(QStringLiteral("2026-03-07T09:05:41")),
                                      QStringLiteral("<ChannelData compressionCode=\"None\">1 0 3</ChannelData>")),
                            &error))
        << error.toStdString();
}

TEST(Exports, N42StartTimesKeepTheirInstant)
{
    // Only the first three texts carry a UTC offset, and all three name the same instant. The one
    // without an offset is read as local time.
    const QDateTime utc(QDate(2026, 3, 7), QTime(9, 5, 41), Qt::UTC);
    const struct {
        const char* text;
        QDateTime instant;
    } cases[] = {
        {"2026-03-07T09:05:41Z", utc},
        {"2026-03-07T11:05:41+02:00", utc},
        {"2026-03-07T04:35:41.250-04:30", utc},
        {"2026-03-07T09:05:41", QDateTime(QDate(2026, 3, 7), QTime(9, 5, 41))},
    };
    for (const auto& c : cases) {
        QString error;
        const auto back =
            ReadN42Text(N42Around(Measurement(QLatin1String(c.text)), QStringLiteral("<ChannelData>1</ChannelData>")),
                        &error);
        ASSERT_TRUE(back) << c.text << ": " << error.toStdString();
        EXPECT_EQ(c.instant, back->Start) << c.text;
        // Written again, the instant stays.
        const auto again = Read(ReadN42, Written(ExportFormat::N42, *back));
        ASSERT_TRUE(again) << c.text;
        EXPECT_EQ(c.instant, again->Start) << c.text;
    }
    QString error;
    // A start time that cannot be parsed refuses the whole file, and the message quotes the text.
    EXPECT_FALSE(ReadN42Text(N42Around(Measurement(QStringLiteral("yesterday")),
                                       QStringLiteral("<ChannelData>1</ChannelData>")),
                             &error));
    EXPECT_TRUE(error.contains(QLatin1String("\"yesterday\""))) << error.toStdString();
}

// The labels are the measurement's and its spectrum's: the title, else the
// measurement's first remark, is the name; remarks of the instrument or a
// detector's state are not about the sample.
TEST(Exports, N42LabelsComeFromTheMeasurementAndItsSpectrum)
{
    const QString state = QStringLiteral(
        "<RadDetectorState radDetectorInformationReference=\"D1\"><Remark>HV ok</Remark></RadDetectorState>");
    const QString spectrum = QStringLiteral(
        "<Spectrum id=\"S1\"><Remark>spectrum remark</Remark><LiveTimeDuration>PT1S</LiveTimeDuration>"
        "<ChannelData>1</ChannelData></Spectrum>");
    const QString head = QStringLiteral(
        "<RadInstrumentData><RadInstrumentInformation id=\"I1\"><Remark>instrument</Remark>"
        "</RadInstrumentInformation><RadMeasurement id=\"M1\">");
    const QString timing = Measurement(QStringLiteral("2026-03-07T09:05:41"));
    QString error;
    // The instrument's remark and the detector state's "HV ok" are not sample labels. With no
    // remark on the measurement, Id stays empty and the spectrum's remark becomes the Comment.
    auto back = ReadN42Text(head + timing + spectrum + state + QStringLiteral("</RadMeasurement></RadInstrumentData>"),
                            &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_TRUE(back->Id.isEmpty()) << back->Id.toStdString();
    EXPECT_EQ(QStringLiteral("spectrum remark"), back->Comment);

    // The measurement's first remark is the Id. Its further remarks come before the spectrum's
    // remarks in Comment, joined by spaces.
    back = ReadN42Text(head + QStringLiteral("<Remark>S-17</Remark><Remark>rice</Remark>") + timing + spectrum + state +
                       QStringLiteral("</RadMeasurement></RadInstrumentData>"));
    ASSERT_TRUE(back);
    EXPECT_EQ(QStringLiteral("S-17"), back->Id);
    EXPECT_EQ(QStringLiteral("rice spectrum remark"), back->Comment);

    // SpecUtils' title, and the remarks it keeps for itself.
    const QString titled = QStringLiteral(
        "<Spectrum id=\"S1\"><Remark>Title: S-17</Remark><Remark>RealTime: PT1.000000S</Remark>"
        "<Remark>rice</Remark><Remark>Parser Warning: odd</Remark><LiveTimeDuration>PT1S</LiveTimeDuration>"
        "<ChannelData>1</ChannelData></Spectrum>");
    // A "Title: " remark on the spectrum gives the Id. The RealTime and Parser Warning remarks are
    // dropped, and the measurement's "bay 4" leads the Comment.
    back = ReadN42Text(head + QStringLiteral("<Remark>bay 4</Remark>") + timing + titled + state +
                       QStringLiteral("</RadMeasurement></RadInstrumentData>"));
    ASSERT_TRUE(back);
    EXPECT_EQ(QStringLiteral("S-17"), back->Id);
    EXPECT_EQ(QStringLiteral("bay 4 rice"), back->Comment);
}

// The pattern accepts a dotted release number such as 1.2. It may be followed by +git. and at
// least seven hex digits, then optionally .modified.
TEST(Exports, N42NamesTheMeasurementsClassAndTheProgramsVersion)
{
    // The release number, and the commit when built from a git checkout.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)+(\\+git\\.[0-9a-f]{7,}(\\.modified)?)?$"))
                    .match(ProgramVersion())
                    .hasMatch())
        << ProgramVersion().toStdString();
    for (bool background : {false, true}) {
        ExportedSpectrum e = Measured(8, false);
        e.Background = background;
        const QString xml = QString::fromStdString(Written(ExportFormat::N42, e));
        // The Background flag alone picks the class code, and reading the file back restores the
        // flag.
        EXPECT_TRUE(xml.contains(QStringLiteral("<MeasurementClassCode>%1</MeasurementClassCode>")
                                     .arg(background ? QStringLiteral("Background") : QStringLiteral("Foreground"))));
        EXPECT_TRUE(xml.contains(
            QStringLiteral("<RadInstrumentComponentVersion>%1</RadInstrumentComponentVersion>").arg(ProgramVersion())));
        // The Id goes out as a Title remark with &, < and > escaped, and the comment as a plain
        // remark.
        EXPECT_TRUE(xml.contains(QStringLiteral("<Remark>Title: Probe-\u00c41 &amp; &lt;b&gt;</Remark>")));
        EXPECT_TRUE(xml.contains(QStringLiteral("<Remark>rice, 1 kg</Remark>")));
        const auto back = Read(ReadN42, xml.toStdString());
        ASSERT_TRUE(back);
        EXPECT_EQ(background, back->Background);
    }
}

TEST(Exports, MalformedExportsSayWhy)
{
    const struct {
        Reader read;
        const char* text;
        const char* says;
    } cases[] = {
        {ReadSpe, "$SPEC_ID:\nx\n$MEAS_TIM:\n1 2\n$DATA:\n0 3\n1\n2\n", "announces 4 counts and holds 2"},
        {ReadSpe, "$MEAS_TIM:\n1 2\n$DATA:\n0 4096\n", "more than the program holds"},
        {ReadSpe, "$DATA:\n0 1\n1\n2\n", "no $MEAS_TIM:"},
        {ReadSpe, "$DATE_MEA:\n2026-13-45\n$MEAS_TIM:\n1 2\n$DATA:\n0 0\n1\n", "\"2026-13-45\""},
        {ReadN42, "<RadInstrumentData><ChannelData>1 2</ChannelData>", "not well-formed"},
        {ReadN42,
         "<a><RadMeasurement><Spectrum><LiveTimeDuration>PT1S</LiveTimeDuration><ChannelData>1</ChannelData>"
         "</Spectrum><Spectrum></Spectrum></RadMeasurement></a>",
         "more than one spectrum"},
        // A second section would be added onto the first, beyond one spectrum.
        {ReadSpe, "$MEAS_TIM:\n1 2\n$DATA:\n0 1\n1\n2\n$DATA:\n0 1\n3\n4\n", "more than one $DATA: block"},
        {ReadN42,
         "<a><RadMeasurement><RealTimeDuration>PT2S</RealTimeDuration><Spectrum>"
         "<LiveTimeDuration>PT1S</LiveTimeDuration><ChannelData>1 2</ChannelData><ChannelData>3 4</ChannelData>"
         "</Spectrum></RadMeasurement></a>",
         "more than one ChannelData"},
        {ReadCsv, "Channel,Counts\n0,1\n2,5\n", "channel 2 where channel 1 belongs"},
        {ReadCsv, "chan;count\n0;1\n", "no Counts column"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(Read(c.read, c.text, &error)) << c.text;
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << c.text << " said: " << error.toStdString();
    }
}

TEST(SpectrumInput, FormatIsToldByTheContent)
{
    // The stamped maker name and a channel count make a header that sniffs as .dat. The first
    // SpectrumHeader::Size bytes of it are the file's start.
    SpectrumHeader h;
    h.StampMakerName();
    h.SetHeaderChannels(512);
    const QByteArray dat(reinterpret_cast<const char*>(h.Bytes().data()), SpectrumHeader::Size);
    const struct {
        QByteArray start;
        SpectrumFileFormat format;
    } cases[] = {
        {dat, SpectrumFileFormat::Dat},
        {dat.left(100), SpectrumFileFormat::Dat},
        {QByteArray(), SpectrumFileFormat::Dat},
        {"$SPEC_ID:\r\nx\r\n", SpectrumFileFormat::Spe},
        {"\xef\xbb\xbf\r\n$SPEC_ID:\r\n", SpectrumFileFormat::Spe},
        {"<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<n42:RadInstrumentData "
         "xmlns:n42=\"http://physics.nist.gov/N42/2011/N42\">",
         SpectrumFileFormat::N42},
        {"<html><body>", SpectrumFileFormat::OtherText},
        {"Channel,Energy,Counts\n0,1,2\n", SpectrumFileFormat::Csv},
        {"\"Energy\",\"Counts\"\n", SpectrumFileFormat::Csv},
        {"earlier result\n", SpectrumFileFormat::OtherText},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format, SniffSpectrumFormat(c.start)) << c.start.left(40).toStdString();
}

TEST(SpectrumInput, AnExportBecomesAHeaderAndSaysWhatItsLabelsLost)
{
    // The Id has a character outside Latin-1 and is longer than the header's field. It exercises
    // both changes reported in LabelChanges.
    ExportedSpectrum e = Measured(1000, true);
    e.Id = QStringLiteral("Probe \u20ac1 of the long series from the north field");
    e.Start = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 41), Qt::UTC);
    std::istringstream in(Written(ExportFormat::Spe, e));
    const auto input = ReadSpectrumInput(in);
    ASSERT_TRUE(input->Error.isEmpty()) << input->Error.toStdString();
    EXPECT_EQ(SpectrumFileFormat::Spe, input->Format);
    EXPECT_TRUE(input->File.Accepted());
    EXPECT_EQ(1000, input->File.Header.HeaderChannels());
    EXPECT_EQ(1000, input->File.StoredChannels);
    EXPECT_TRUE(std::equal(e.Counts.begin(), e.Counts.end(), input->File.Counts.begin()));
    // The calibrated export arrives as a header whose calibration marker reads 0.0 and whose gain
    // equals the export's.
    EXPECT_EQ(0.0f, input->File.Header.CalibMarker());
    EXPECT_EQ(e.Gain, input->File.Header.HeaderGain());
    EXPECT_EQ(35987, input->File.Header.HeaderLive());
    EXPECT_EQ(QStringLiteral("rice, 1 kg"), input->File.Header.DataComment());
    // The export keeps the label whole; the header holds what it can.
    EXPECT_EQ(e.Id, input->Spectrum.Id);
    // The header keeps 31 characters, with the Euro sign replaced by "?". The ExportedSpectrum in
    // input->Spectrum still holds the whole label.
    EXPECT_EQ(QStringLiteral("Probe ?1 of the long series fro"), input->File.Header.SampleId());
    ASSERT_EQ(1, input->LabelChanges.size());
    EXPECT_EQ(QStringLiteral("the sample ID was cut to 31 characters and had 1 character outside Latin-1 "
                             "replaced by \"?\""),
              input->LabelChanges[0]);
    // The start is given in UTC, but the header's day and hour are compared with the local-time
    // form of that instant.
    const QDateTime local = e.Start.toLocalTime();
    EXPECT_EQ(local.date().day(), input->File.Header.AcqDay());
    EXPECT_EQ(local.time().hour(), input->File.Header.AcqHour());

    std::istringstream text("earlier result\n");
    EXPECT_FALSE(ReadSpectrumInput(text)->File.Accepted());
    // A $DATA: range of 0 to -1 holds no channels, and the input is not accepted.
    std::istringstream none("$MEAS_TIM:\n1 2\n$DATA:\n0 -1\n");
    const auto empty = ReadSpectrumInput(none);
    EXPECT_FALSE(empty->File.Accepted());
    EXPECT_TRUE(empty->Error.contains(QLatin1String("no channels"))) << empty->Error.toStdString();
}

// The window reads an export like a .dat file; a refused one leaves the
// spectrum shown as it was.
TEST(SpectrumInput, TheWindowsReadTakesExports)
{
    QTemporaryDir dir;
    // The file is named .dat but holds N42, so ReadSpectrumFile must choose the reader by content.
    const QString path = dir.filePath(QStringLiteral("sample.dat"));  // the content decides, not the name
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string n42 = Written(ExportFormat::N42, Measured(2048, true));
        f.write(n42.data(), qint64(n42.size()));
    }
    auto s = std::make_unique<AcquisitionState>();
    ASSERT_EQ(ReadOutcome::Accepted, ReadSpectrumFile(*s, path, SpectrumSource::Mem1));
    EXPECT_EQ(2048, s->ChannelCount);
    // 36000 tenths is the real time Measured set; the N42 write and read keep it.
    EXPECT_EQ(36000, s->RealTime);
    EXPECT_EQ(1, s->CalibValid);
    EXPECT_EQ(0.7312f, s->CalibGain);
    EXPECT_EQ(Measured(2048, true).Counts[1000], s->Mem1Spectrum[1000]);
}

TEST(LabelText, SavingSaysWhatTheHeaderCouldNotKeep)
{
    auto s = std::make_unique<AcquisitionState>();
    s->McaSettings.SpectrumLabels = {QStringLiteral("rice"), QStringLiteral("Probe-\u20ac1")};
    s->ShownHeader.SetDataComment(s->McaSettings.SpectrumLabels[0]);
    s->ShownHeader.SetSampleId(s->McaSettings.SpectrumLabels[1]);
    // The header's sample ID lost its Euro sign when set, so it differs from the set-up's label
    // and one change is reported.
    const QStringList changes = SavedLabelChanges(*s);
    ASSERT_EQ(1, changes.size());
    EXPECT_TRUE(ReportLabelChanges(*s, changes));
    // ReportLabelChanges puts the change into the status field and returns true when there is
    // something to report.
    EXPECT_EQ(QStringLiteral("The sample ID had 1 character outside Latin-1 replaced by \"?\""), s->Readouts.Edit1);

    // Labels a file brought are not the set-up's.
    s->ShownHeader.SetSampleId(QStringLiteral("S-9"));
    // Once the header's sample ID is not derived from the set-up's label, no change is reported.
    // An empty list returns false and leaves Edit1 untouched.
    EXPECT_TRUE(SavedLabelChanges(*s).isEmpty());
    s->Readouts.Edit1 = QStringLiteral("kept");
    EXPECT_FALSE(ReportLabelChanges(*s, {}));
    EXPECT_EQ(QStringLiteral("kept"), s->Readouts.Edit1);
}

TEST(LabelText, AnExportSaysWhichControlCharactersBecameSpaces)
{
    QTemporaryDir dir;
    auto s = std::make_unique<AcquisitionState>();
    s->ChannelCount = 16;
    s->ShownHeader.SetSampleId(QStringLiteral("bay\t4\n"));
    s->ShownHeader.SetAcqDate(2026, 3, 7);
    s->ShownHeader.SetAcqTime(9, 5, 41);
    ASSERT_TRUE(ExportShownSpectrum(*s, dir.filePath(QStringLiteral("out.spe"))));
    // The tab and the newline in "bay\t4\n" are the two control characters counted here.
    EXPECT_EQ(QStringLiteral("The sample ID had 2 control characters replaced by a space"), s->Readouts.Edit1);
}

// "BG File" reads the background into Mem2 and remembers it; exported while
// it is shown, it is a background measurement.
TEST(Exports, TheShownBackgroundIsExportedAsOne)
{
    QTemporaryDir dir;
    const QString bg = dir.filePath(QStringLiteral("bg.spe")), sample = dir.filePath(QStringLiteral("s.spe"));
    for (const QString& path : {bg, sample}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ExportedSpectrum e = Measured(2048, false);
        // Count 1 in channel 0 marks the background file and 2 the sample, so the two reads hold
        // different data.
        e.Counts[0] = path == bg ? 1 : 2;
        const std::string spe = Written(ExportFormat::Spe, e);
        f.write(spe.data(), qint64(spe.size()));
    }
    auto s = std::make_unique<AcquisitionState>();
    EXPECT_FALSE(ShownIsRememberedBackground(*s));
    ShowMemory(*s, SpectrumSource::Mem2);
    // The background is remembered from the read's outcome while Mem2 is shown, which is what
    // marks the shown spectrum as background.
    RememberBackground(*s, ReadSpectrumFile(*s, bg, SpectrumSource::Mem2));
    EXPECT_TRUE(ExportFromShown(*s).Background);

    ShowMemory(*s, SpectrumSource::Mem1);
    ASSERT_EQ(ReadOutcome::Accepted, ReadSpectrumFile(*s, sample, SpectrumSource::Mem1));
    EXPECT_FALSE(ExportFromShown(*s).Background) << "the sample is shown";
    ShowMemory(*s, SpectrumSource::Mem2);
    EXPECT_TRUE(ExportFromShown(*s).Background) << "Mem2 shown again";
    // Another file read into Mem2 is not the remembered background.
    ASSERT_EQ(ReadOutcome::Accepted, ReadSpectrumFile(*s, sample, SpectrumSource::Mem2));
    EXPECT_FALSE(ExportFromShown(*s).Background);
}

// A calibration that is no number, or whose energies leave the float
// range, goes out as none: no reader takes "nan" or "inf". The counts go
// out as they are, to both ends of their range.
TEST(Exports, NoExportWritesANumberThatIsNone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float gain, offset;
    } cases[] = {{nan, 0.0f}, {0.5f, inf}, {-inf, 1.0f}, {3e38f, 0.0f}, {-3e38f, -3e38f}};
    // The lookarounds match nan or inf only as a whole word in any case. Hex digits or words that
    // merely contain the letters do not count.
    static const QRegularExpression word(QStringLiteral("(?<![A-Za-z])(nan|inf|infinity)(?![A-Za-z])"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const auto& c : cases) {
        ExportedSpectrum e = Measured(512, true);
        e.Gain = c.gain;
        e.Offset = c.offset;
        // The counts are pushed to both int32 limits so that any format which narrows or clamps
        // them would show in the round trip.
        e.Counts[0] = std::numeric_limits<std::int32_t>::min();
        e.Counts[511] = std::numeric_limits<std::int32_t>::max();
        for (ExportFormat format : {ExportFormat::Spe, ExportFormat::N42, ExportFormat::Csv}) {
            const std::string text = Written(format, e);
            const std::string what = std::to_string(c.gain) + " " + std::to_string(c.offset) + " as " +
                                     std::to_string(int(format));
            EXPECT_FALSE(word.match(QString::fromStdString(text)).hasMatch()) << what;
            // The reader is chosen to match the format just written.
            const auto back = Read(format == ExportFormat::Spe   ? ReadSpe
                                   : format == ExportFormat::N42 ? ReadN42
                                                                 : ReadCsv,
                                   text);
            ASSERT_TRUE(back) << what;
            EXPECT_FALSE(back->Calibrated) << what;
            EXPECT_EQ(e.Counts, back->Counts) << what;
        }
    }
}

// A .dat header whose calibration is no number: the spectrum counts as
// uncalibrated, and a read keeps the calibration in force.
TEST(SpectrumInput, AHeaderCalibrationThatIsNoNumberIsNone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each pair makes the header's line unusable through NaN or an infinity. The marker is set to
    // 0.0 with the gain and offset, as a calibrated header carries it.
    for (const auto& [gain, offset] : {std::pair{nan, inf}, std::pair{1.5f, nan}, std::pair{-inf, 0.0f}}) {
        SpectrumHeader h;
        h.StampMakerName();
        h.SetHeaderChannels(256);
        h.SetCalibMarker(0.0f);
        h.SetHeaderGain(gain);
        h.SetHeaderOffset(offset);
        Spectrum counts{};
        EXPECT_FALSE(ExportFromHeader(h, counts, 256).Calibrated);

        // Written as .dat and read back, the header's calibration is dropped, and exactly one note
        // says why.
        std::ostringstream bytes;
        ASSERT_TRUE(WriteDatFile(bytes, h, counts, 256));
        std::istringstream in(bytes.str());
        const auto input = ReadSpectrumInput(in);
        EXPECT_FALSE(input->Spectrum.Calibrated);
        ASSERT_EQ(1, input->Notes.size());
        EXPECT_TRUE(input->Notes[0].contains(QLatin1String("is no number; taken as none")))
            << input->Notes[0].toStdString();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("odd.dat"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::fromStdString(bytes.str()));
        }
        const auto state = std::make_unique<AcquisitionState>();
        state->CalibValid = 1;
        state->CalibGain = 0.75f;
        state->CalibOffset = 2.0f;
        // Loading the odd header into the Mca memory leaves the calibration already in force, 0.75
        // and 2.0, unchanged.
        ASSERT_EQ(ReadOutcome::Accepted, LoadSpectrumFile(*state, path, SpectrumSource::Mca));
        EXPECT_EQ(0.75f, state->CalibGain);
        EXPECT_EQ(2.0f, state->CalibOffset);
    }
}

namespace {

// An SPE or N42 file of `channels` channels around a calibration as other
// programs write it.
std::string SpeWithCalibration(int channels, const char* calibration)
{
    // The $DATA: range runs from 0 to channels - 1, the counts cycle through c % 7, and the
    // calibration block follows the data.
    std::string spe =
        "$SPEC_ID:\r\nS-17\r\n$MEAS_TIM:\r\n10 11\r\n$DATA:\r\n0 " + std::to_string(channels - 1) + "\r\n";
    for (int c = 0; c < channels; ++c)
        spe += std::to_string(c % 7) + "\r\n";
    return spe + calibration;
}

QString N42WithCoefficients(int channels, const QString& coefficients)
{
    QString data;
    for (int c = 0; c < channels; ++c)
        data += QString::number(c % 7) + QLatin1Char(' ');
    // The spectrum refers to the calibration by id through energyCalibrationReference, and the
    // coefficients are written as given.
    return QStringLiteral("<RadInstrumentData><EnergyCalibration id=\"C\"><CoefficientValues>%1</CoefficientValues>"
                          "</EnergyCalibration><RadMeasurement id=\"M\"><RealTimeDuration>PT11S</RealTimeDuration>"
                          "<Spectrum id=\"S\" energyCalibrationReference=\"C\"><LiveTimeDuration>PT10S"
                          "</LiveTimeDuration><ChannelData>%2</ChannelData></Spectrum></RadMeasurement>"
                          "</RadInstrumentData>")
        .arg(coefficients, data);
}

}  // namespace

// Files say "no calibration" in ways of their own; SpecUtils puts a line of
// 0 to 3000 over the channels (3000 / 1023 for 1024) in for a spectrum that
// has none, with six digits in SPE and nine in N42. A real calibration near
// one of them stays.
TEST(Exports, CalibrationsThatFilesGiveAsNoneAreReadAsNone)
{
    const struct {
        const char* what;
        std::optional<ExportedSpectrum> read;
        bool calibrated;
    } cases[] = {
        {"SPE all zeros", Read(ReadSpe, SpeWithCalibration(1024, "$MCA_CAL:\r\n2\r\n0 0 keV\r\n")), false},
        {"SPE in channels", Read(ReadSpe, SpeWithCalibration(1024, "$MCA_CAL:\r\n2\r\n0 1 chn\r\n")), false},
        {"SPE SpecUtils' stand-in",
         Read(ReadSpe, SpeWithCalibration(1024, "$ENER_FIT:\r\n0 2.93255\r\n$MCA_CAL:\r\n2\r\n0 2.93255\r\n")), false},
        {"SPE ENER_FIT zeros", Read(ReadSpe, SpeWithCalibration(1024, "$ENER_FIT:\r\n0 0\r\n")), false},
        {"SPE 1 keV a channel", Read(ReadSpe, SpeWithCalibration(1024, "$MCA_CAL:\r\n2\r\n0 1 keV\r\n")), true},
        {"SPE near the stand-in", Read(ReadSpe, SpeWithCalibration(1024, "$MCA_CAL:\r\n2\r\n0 2.93 keV\r\n")), true},
        {"SPE stand-in line for other channels",
         Read(ReadSpe, SpeWithCalibration(512, "$MCA_CAL:\r\n2\r\n0 2.93255\r\n")), true},
        {"N42 all zeros", ReadN42Text(N42WithCoefficients(1024, QStringLiteral("0 0 0"))), false},
        {"N42 SpecUtils' stand-in", ReadN42Text(N42WithCoefficients(1024, QStringLiteral("0 2.93255138 0"))), false},
        {"N42 a real line", ReadN42Text(N42WithCoefficients(1024, QStringLiteral("-3.25 0.7312 0"))), true},
        {"N42 the stand-in with a quadratic term",
         ReadN42Text(N42WithCoefficients(1024, QStringLiteral("0 2.93255138 1e-6"))), true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.read) << c.what;
        EXPECT_EQ(c.calibrated, c.read->Calibrated) << c.what;
        // A calibration read as none must also leave Gain at zero and drop any higher terms.
        if (!c.calibrated) {
            EXPECT_EQ(0.0f, c.read->Gain) << c.what;
            EXPECT_TRUE(c.read->HigherTerms.empty()) << c.what;
        }
    }
}

// Terms beyond the line are carried on by every export; the .dat header
// and the window, which hold the line only, say that they left them out.
TEST(Exports, TermsBeyondTheLineAreKeptOrTold)
{
    // For channel 1000 the quadratic gives 1.5 + 0.5 × 1000 + 2e-6 × 1000² = 1.5 + 500 + 2 =
    // 503.5, the value checked below.
    const auto quadratic = Read(ReadSpe, SpeWithCalibration(1024, "$MCA_CAL:\r\n3\r\n1.5 0.5 2e-06 keV\r\n"));
    ASSERT_TRUE(quadratic);
    ASSERT_TRUE(quadratic->Calibrated);
    EXPECT_EQ(std::vector<float>{2e-6f}, quadratic->HigherTerms);
    EXPECT_NEAR(503.5, quadratic->Energy(1000), 1e-3);
    const auto cubic = ReadN42Text(N42WithCoefficients(1024, QStringLiteral("1.5 0.5 2e-6 3e-9")));
    ASSERT_TRUE(cubic);
    EXPECT_EQ((std::vector<float>{2e-6f, 3e-9f}), cubic->HigherTerms);

    // The quadratic and the cubic pass through every format; a start time is set so the SPE
    // written has a date.
    for (const ExportedSpectrum& e : {*quadratic, *cubic})
        for (const auto& [format, read] : {std::pair{ExportFormat::Spe, Reader(ReadSpe)},
                                           std::pair{ExportFormat::N42, Reader(ReadN42)},
                                           std::pair{ExportFormat::Csv, Reader(ReadCsv)}}) {
            ExportedSpectrum dated = e;
            dated.Start = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 41));
            const std::string what = std::to_string(e.HigherTerms.size()) + " terms as " + std::to_string(int(format));
            const auto back = Read(read, Written(format, dated));
            ASSERT_TRUE(back) << what;
            if (format == ExportFormat::Csv) {
                // The table holds each channel's energy, the terms included.
                const std::string csv = Written(format, dated);
                // For channel 1000 the row holds 503 and a fraction, so it must contain
                // "\n1000,503." with the quadratic term included in the energy.
                EXPECT_NE(std::string::npos, csv.find("\n1000," + std::to_string(int(e.Energy(1000))) + "."))
                    << what;
                continue;
            }
            for (int c : {0, 1, 511, 1023})
                EXPECT_NEAR(e.Energy(c), back->Energy(c), 1e-3) << what << " channel " << c;
            EXPECT_EQ(e.HigherTerms, back->HigherTerms) << what;
        }

    // CalibrationLeftOut names a single quadratic term differently from several terms. A
    // calibration that is only a line has nothing to report.
    EXPECT_TRUE(CalibrationLeftOut(*quadratic).contains(QLatin1String("quadratic term (2e-06) is left out")))
        << CalibrationLeftOut(*quadratic).toStdString();
    EXPECT_TRUE(CalibrationLeftOut(*cubic).contains(QLatin1String("terms beyond the line (2e-06 3e-09) are left out")))
        << CalibrationLeftOut(*cubic).toStdString();
    EXPECT_TRUE(CalibrationLeftOut(Measured(16, true)).isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quadratic.spe"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(SpeWithCalibration(1024, "$MCA_CAL:\r\n3\r\n1.5 0.5 2e-06 keV\r\n")));
    }
    const auto s = std::make_unique<AcquisitionState>();
    // The window keeps only the line, gain 0.5 and offset 1.5, and its status field starts with
    // the message about the dropped term.
    ASSERT_EQ(ReadOutcome::Accepted, ReadSpectrumFile(*s, path, SpectrumSource::Mem1));
    EXPECT_EQ(0.5f, s->CalibGain);
    EXPECT_EQ(1.5f, s->CalibOffset);
    EXPECT_TRUE(s->Readouts.Edit1.startsWith(QLatin1String("The energy calibration's quadratic term (2e-06)")))
        << s->Readouts.Edit1.toStdString();
}

// Other programs write the sample's name on several lines, or a remark key
// with no line before the next key.
TEST(Exports, SpeLabelsAsOtherProgramsWriteThem)
{
    // The two ID lines are joined with a space and the blank line is dropped. The empty $SPEC_REM:
    // gives no comment, and the slashed date is read month first.
    const auto back = Read(ReadSpe, "$SPEC_ID:\r\nS-17\r\nrice field 4\r\n\r\n$SPEC_REM:\r\n$DATE_MEA:\r\n"
                                    "03/07/2026 09:05:41\r\n$MEAS_TIM:\r\n10.00000 11.00000\r\n$DATA:\r\n0 1\r\n"
                                    "5\r\n6\r\n$ENDRECORD:\r\n");
    ASSERT_TRUE(back);
    EXPECT_EQ(QStringLiteral("S-17 rice field 4"), back->Id);
    EXPECT_TRUE(back->Comment.isEmpty()) << back->Comment.toStdString();
    EXPECT_EQ(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 41)), back->Start);
    // $MEAS_TIM: with decimals still gives whole tenths: 10.00000 s is 100.
    EXPECT_EQ(100, back->LiveTenths);

    // SpecUtils puts the history of an N42 it read before the remarks.
    const auto rewritten = Read(ReadSpe, "$SPEC_ID:\r\nS-17\r\n$SPEC_REM:\r\nN42 file created by: Tolvane\r\n"
                                         "rice\r\nfield 4\r\n$MEAS_TIM:\r\n10 11\r\n$DATA:\r\n0 0\r\n5\r\n");
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(QStringLiteral("rice field 4"), rewritten->Comment);
}

// Without a calibration an N42 names the one the field's readers take as
// none; exports of earlier versions, a remark alone, read as none too.
TEST(Exports, AnUncalibratedN42SaysSoAsReadersExpect)
{
    const std::string xml = Written(ExportFormat::N42, Measured(16, false));
    // Without a calibration the N42 still writes an EnergyCalibration with coefficients 0 0 0 and
    // a remark saying none is available.
    EXPECT_NE(std::string::npos, xml.find("<EnergyCalibration id=\"EnergyCalibration-1\">\n"
                                          "        <Remark>Energy calibration not available.</Remark>\n"
                                          "        <CoefficientValues>0 0 0</CoefficientValues>\n"))
        << xml;
    const auto back = Read(ReadN42, xml);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->Calibrated);

    // The older form has a different remark and no coefficients; it must also read as
    // uncalibrated.
    QString earlier = QString::fromStdString(xml);
    earlier.replace(QStringLiteral("<Remark>Energy calibration not available.</Remark>"),
                    QStringLiteral("<Remark>Not calibrated</Remark>"));
    earlier.replace(QStringLiteral("<CoefficientValues>0 0 0</CoefficientValues>"), QString());
    const auto old = ReadN42Text(earlier);
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->Calibrated);
}

// A refused export says why in the status field; a .dat file keeps showing
// the channels it held.
TEST(SpectrumInput, ARefusedExportTellsWhyInTheStatusField)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.n42"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The document holds a Spectrum with a live time but no ChannelData.
        f.write(N42Around(Measurement(QStringLiteral("2026-03-07T09:05:41")), QString()).toUtf8());
    }
    const auto s = std::make_unique<AcquisitionState>();
    ASSERT_EQ(ReadOutcome::Refused, ReadSpectrumFile(*s, path, SpectrumSource::Mem1));
    // A refusal puts the reader's reason after the "File Read Error ! " prefix in the status
    // field.
    EXPECT_EQ(QStringLiteral("File Read Error ! no ChannelData, so no counts"), s->Readouts.Edit1);
}

// What an export lacks that common readers require is told after it was
// written: an SPE without a date.
TEST(Exports, AnSpeWithoutADateSaysWhatReadersMiss)
{
    ExportedSpectrum e = Measured(16, false);
    // Measured sets a start, so the SPE export lacks nothing. Clearing the start makes the date
    // the one thing missing, and CSV never asks for a date.
    EXPECT_TRUE(ExportLacks(ExportFormat::Spe, e).isEmpty());
    e.Start = QDateTime();
    const QString lacksDate =
        QStringLiteral("the SPE file has no acquisition date ($DATE_MEA:), which some readers require");
    EXPECT_EQ(QStringList{lacksDate}, ExportLacks(ExportFormat::Spe, e));
    EXPECT_TRUE(ExportLacks(ExportFormat::Csv, e).isEmpty());

    QTemporaryDir dir;
    const auto s = std::make_unique<AcquisitionState>();
    // The window's export of a fresh state's shown spectrum gives an undated SPE. It still
    // succeeds and reports the missing date, capitalised, in the status field.
    ASSERT_TRUE(ExportShownSpectrum(*s, dir.filePath(QStringLiteral("undated.spe"))));
    EXPECT_EQ(QStringLiteral("The SPE file has no acquisition date ($DATE_MEA:), which some readers require"),
              s->Readouts.Edit1);
}

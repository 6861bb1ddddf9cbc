/*
 * Recognises a spectrum file's format from its content and turns it into one SpectrumInput.
 * ReadSpectrumInput reads the whole stream into memory and lets SniffSpectrumFormat pick the
 * reader. A .dat file is taken as read, and its exported view is derived from its header. An
 * export is instead given a .dat header by HeaderFromExport, and at most MaxChannels of its counts
 * are copied into the header's arrays. Refusals land in Error, or for .dat in File, with notes and
 * label changes collected alongside.
 */
#include "files/spectrum_input.h"

#include "files/header_takeover.h"
#include "files/label_text.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <istream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

QByteArray Trimmed(QByteArray text)
{
    // A UTF-8 byte order mark is dropped before trimming, so "$KEY:", "<" or a CSV head is seen at
    // the true start of the text.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.mid(3);
    return text.trimmed();
}

QByteArray FirstLine(const QByteArray& text)
{
    const qsizetype end = text.indexOf('\n');
    // With no newline the whole text is the first line; trimming also drops the "\r" of a CRLF
    // line end, so "$KEY:\r" still ends with ':'.
    return (end < 0 ? text : text.left(end)).trimmed();
}

bool IsN42(const QByteArray& text)
{
    QXmlStreamReader r(text);
    // Only the first start element is judged: the prolog and comments are skipped, and a parse
    // error before any element gives false.
    while (!r.atEnd() && !r.hasError()) {
        r.readNext();
        if (r.isStartElement())
            return r.name() == QLatin1String("RadInstrumentData");
    }
    return false;
}

bool IsCsv(const QByteArray& text)
{
    const QByteArray head = FirstLine(text).toLower();
    if (!head.contains(','))
        return false;
    for (QByteArray name : head.split(',')) {
        name = name.trimmed();
        // A lone quote both starts and ends with '"', so the size check keeps it from being
        // unquoted; the head was lowered, so "Counts" and "\"COUNT\"" both match.
        if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2)
            name = name.mid(1, name.size() - 2).trimmed();
        if (name == "counts" || name == "count")
            return true;
    }
    return false;
}

}  // namespace

SpectrumFileFormat SniffSpectrumFormat(const QByteArray& start)
{
    // A .dat header always holds zero bytes (the maker name's end, the
    // channel count's high byte, the unused ROI entries); text never does.
    if (start.isEmpty() || start.left(SpectrumHeader::Size).contains('\0'))
        return SpectrumFileFormat::Dat;
    // The zero-byte test above ran on the raw bytes; only the text formats see the stripped text.
    const QByteArray text = Trimmed(start);
    const QByteArray firstLine = FirstLine(text);
    // SPE is decided by the first line alone and is tested before XML and CSV.
    if (firstLine.startsWith('$') && firstLine.endsWith(':'))
        return SpectrumFileFormat::Spe;
    if (text.startsWith('<'))
        return IsN42(text) ? SpectrumFileFormat::N42 : SpectrumFileFormat::OtherText;
    if (IsCsv(text))
        return SpectrumFileFormat::Csv;
    return SpectrumFileFormat::OtherText;
}

QString FormatName(SpectrumFileFormat format)
{
    switch (format) {
    case SpectrumFileFormat::Dat: return QStringLiteral("dat");
    case SpectrumFileFormat::Spe: return QStringLiteral("SPE");
    case SpectrumFileFormat::N42: return QStringLiteral("N42");
    case SpectrumFileFormat::Csv: return QStringLiteral("CSV");
    case SpectrumFileFormat::OtherText: break;
    }
    // OtherText breaks out of the switch, so it and any value outside the enum give "text".
    return QStringLiteral("text");
}

bool FormatHasTimes(SpectrumFileFormat format) { return format != SpectrumFileFormat::Csv; }

SpectrumHeader HeaderFromExport(const ExportedSpectrum& e, QStringList* changes)
{
    SpectrumHeader h;
    // An export longer than MaxChannels announces MaxChannels, the same number of counts
    // ReadSpectrumInput copies.
    const int channels = std::clamp(int(e.Counts.size()), 0, MaxChannels);
    h.SetHeaderChannels(std::int16_t(channels));
    // Uncalibrated exports get marker 1 with gain and offset zero; calibrated ones get marker 0
    // and their line.
    h.SetCalibMarker(e.Calibrated ? 0.0f : 1.0f);
    h.SetHeaderGain(e.Calibrated ? e.Gain : 0.0f);
    h.SetHeaderOffset(e.Calibrated ? e.Offset : 0.0f);
    // An invalid start leaves the header's date and time as the default header holds them.
    if (e.Start.isValid()) {
        // The header keeps clock time without an offset, as the program
        // stamps it at the start of a run.
        const QDateTime local = e.Start.toLocalTime();
        h.SetAcqDate(local.date().year(), local.date().month(), local.date().day());
        h.SetAcqTime(local.time().hour(), local.time().minute(), local.time().second());
    }
    h.SetHeaderLive(e.LiveTenths);
    h.SetHeaderReal(e.RealTenths);
    // With a comment beside it, the name is the sample ID; alone it may be
    // either label, and is taken as the sample ID.
    const struct {
        QString text, label;
        void (SpectrumHeader::*set)(const QString&);
    } labels[] = {{e.Id, QStringLiteral("the sample ID"), &SpectrumHeader::SetSampleId},
                  {e.Comment, QStringLiteral("the data comment"), &SpectrumHeader::SetDataComment}};
    // The member pointer picks each label's setter; what HeaderLabelChange reports the header lost
    // is added only when non-empty and when `changes` is given.
    for (const auto& l : labels) {
        (h.*l.set)(l.text);
        const QString said = DescribeLabelChange(l.label, HeaderLabelChange(l.text));
        if (changes && !said.isEmpty())
            *changes << said;
    }
    return h;
}

QString CalibrationLeftOut(const ExportedSpectrum& e)
{
    // Empty when uncalibrated or line-only; one term 0.002 gives "the energy calibration's
    // quadratic term (0.002) is left out; ...".
    if (!e.Calibrated || e.HigherTerms.empty())
        return QString();
    QStringList terms;
    for (float term : e.HigherTerms)
        terms << QString::number(double(term));
    const bool one = e.HigherTerms.size() == 1;
    return QStringLiteral("the energy calibration's %1 (%2) %3 left out; energies here are channel x gain + offset")
        .arg(one ? QStringLiteral("quadratic term") : QStringLiteral("terms beyond the line"),
             terms.join(QLatin1Char(' ')), one ? QStringLiteral("is") : QStringLiteral("are"));
}

std::unique_ptr<SpectrumInput> ReadSpectrumInput(std::istream& in)
{
    auto input = std::make_unique<SpectrumInput>();
    // The sniffer sees every byte, and each reader gets its own stream over the same content;
    // fromRawData does not copy, and `bytes` outlives the call.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    input->Format = SniffSpectrumFormat(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
    std::istringstream content(bytes);
    std::optional<ExportedSpectrum> read;
    switch (input->Format) {
    case SpectrumFileFormat::Dat:
        input->File = ReadDatFile(content);
        // The .dat branch returns before the export checks, so Error stays empty and File alone
        // tells a refusal.
        if (HeaderCalibrationNotANumber(input->File.Header))
            input->Notes << QStringLiteral("the energy calibration (gain %1, offset %2) is no number; taken as none")
                                .arg(double(input->File.Header.HeaderGain()))
                                .arg(double(input->File.Header.HeaderOffset()));
        // An accepted file holds exactly the channels its header announces;
        // a padded last block stores more.
        input->Spectrum = ExportFromHeader(input->File.Header, input->File.Counts,
                                           input->File.Accepted() ? input->File.ChannelsRead
                                                                  : input->File.StoredChannels);
        return input;
    // A reader that fails returns no value and leaves its reason in Error.
    case SpectrumFileFormat::Spe: read = ReadSpe(content, &input->Error); break;
    case SpectrumFileFormat::N42: read = ReadN42(content, &input->Error); break;
    case SpectrumFileFormat::Csv: read = ReadCsv(content, &input->Error); break;
    case SpectrumFileFormat::OtherText:
        input->Error = QStringLiteral("not a spectrum file (text, but neither SPE, N42 nor CSV)");
        return input;
    }
    if (!read)
        return input;
    // An empty export is refused with the format named, e.g. "the CSV file holds no channels".
    if (read->Counts.empty()) {
        input->Error = QStringLiteral("the %1 file holds no channels").arg(FormatName(input->Format));
        return input;
    }
    input->Spectrum = std::move(*read);
    DatReadResult& file = input->File;
    // The header is built from the whole export; only the counts below are cut to MaxChannels,
    // while Spectrum keeps them all.
    file.Header = HeaderFromExport(input->Spectrum, &input->LabelChanges);
    // The readers hold no more than the arrays do.
    const int channels = std::min(int(input->Spectrum.Counts.size()), MaxChannels);
    std::copy_n(input->Spectrum.Counts.begin(), channels, file.Counts.begin());
    file.StoredChannels = channels;
    file.ChannelsRead = channels;
    // HeaderComplete is set last, once the counts are in, marking the export as taken.
    file.HeaderComplete = true;
    return input;
}

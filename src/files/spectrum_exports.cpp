#include "files/spectrum_exports.h"

#include "files/atomic_save.h"
#include "files/header_takeover.h"
#include "files/label_text.h"
#include "files/spectrum_files.h"

#include <QByteArray>
#include <QFileInfo>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <string>
#include <utility>

namespace {

// Seconds from tenths, without a trailing ".0": "3600", "3598.7".
std::string Seconds(std::int32_t tenths)
{
    const bool negative = tenths < 0;
    const std::int64_t t = negative ? -std::int64_t(tenths) : tenths;
    std::string text = (negative ? "-" : "") + std::to_string(t / 10);
    if (t % 10 != 0)
        text += "." + std::to_string(t % 10);
    return text;
}

// Enough digits that a float reads back as the same float.
std::string Exact(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// A calibration goes out only when every energy it gives is a number: no
// reader of the field takes "nan" or "inf", and a gain that is finite can
// still carry the last channels' energies beyond the float range.
bool WritableCalibration(const ExportedSpectrum& e)
{
    if (!e.Calibrated || !std::isfinite(e.Gain) || !std::isfinite(e.Offset))
        return false;
    for (float term : e.HigherTerms)
        if (!std::isfinite(term))
            return false;
    for (size_t i = 0; i < e.Counts.size(); ++i)
        if (!std::isfinite(e.Energy(int(i))))
            return false;
    return true;
}

// "offset gain [higher terms]", each exact.
std::string Coefficients(const ExportedSpectrum& e)
{
    std::string text = Exact(e.Offset) + ' ' + Exact(e.Gain);
    for (float term : e.HigherTerms)
        text += ' ' + Exact(term);
    return text;
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// A label from a header may hold any bytes. As one line of text it must not
// break the SPE file into lines nor put characters into XML that XML forbids.
QString OneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line)
        if (IsControlCharacter(c))
            c = QLatin1Char(' ');
    return line.trimmed();
}

// A date as N42 writes it: the file's own clock time when it names no
// offset, otherwise the instant with its offset.
QString XmlDateTime(const QDateTime& t)
{
    if (t.timeSpec() == Qt::LocalTime)
        return t.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    return t.toString(Qt::ISODate);
}

}  // namespace

float ExportedSpectrum::Energy(int channel) const
{
    const float line = float(channel) * Gain + Offset;
    if (HigherTerms.empty())
        return line;
    double energy = line, power = double(channel) * channel;
    for (float term : HigherTerms) {
        energy += double(term) * power;
        power *= channel;
    }
    return float(energy);
}

ExportedSpectrum ExportFromHeader(const SpectrumHeader& h, const Spectrum& counts, int channels)
{
    ExportedSpectrum e;
    // The two labels go out separately, so neither is lost: the sample ID
    // (or, without one, the comment) is the spectrum's name, the comment
    // beside it when both exist.
    const QString id = OneLine(h.SampleId()), comment = OneLine(h.DataComment());
    e.Id = id.isEmpty() ? comment : id;
    if (!id.isEmpty())
        e.Comment = comment;
    const QDate date(h.AcqYear(), h.AcqMonth(), h.AcqDay());
    const QTime time(h.AcqHour(), h.AcqMinute(), h.AcqSecond());
    if (date.isValid() && time.isValid())
        e.Start = QDateTime(date, time);
    e.LiveTenths = h.HeaderLive();
    e.RealTenths = h.HeaderReal();
    e.Calibrated = HeaderCalibrated(h);
    if (e.Calibrated) {
        e.Gain = h.HeaderGain();
        e.Offset = h.HeaderOffset();
    }
    channels = std::clamp(channels, 0, MaxChannels);
    e.Counts.assign(counts.begin(), counts.begin() + channels);
    return e;
}

ExportedSpectrum ExportFromShown(const AcquisitionState& s)
{
    ExportedSpectrum e = ExportFromHeader(s.ShownHeader, s.McaSpectrum, s.ChannelCount);
    // What the window shows counts, not what its header held when it was read.
    e.LiveTenths = s.LiveTime;
    e.RealTenths = s.RealTime;
    e.Calibrated = s.CalibValid == 1;
    e.Gain = e.Calibrated ? s.CalibGain : 0;
    e.Offset = e.Calibrated ? s.CalibOffset : 0;
    e.Background = ShownIsRememberedBackground(s);
    return e;
}

bool ShownIsRememberedBackground(const AcquisitionState& s)
{
    if (s.BgLoaded != 1 || s.Mem2Name.isEmpty() || NamePart(s.BgFileName) != s.Mem2Name)
        return false;
    // Mem2 is shown: its name and header are the shown ones, and so are its
    // counts (a run or a read since would have replaced them).
    const int channels = std::clamp(int(s.ChannelCount), 0, MaxChannels);
    return s.ShownName == s.Mem2Name && s.ShownHeader == s.Mem2Header &&
           std::equal(s.McaSpectrum.begin(), s.McaSpectrum.begin() + channels, s.Mem2Spectrum.begin());
}

QStringList ExportLabelChanges(const SpectrumHeader& h)
{
    QStringList changes;
    for (const auto& [name, text] : {std::pair{QStringLiteral("the data comment"), h.DataComment()},
                                     std::pair{QStringLiteral("the sample ID"), h.SampleId()}})
        if (const int n = ControlCharacters(text))
            changes << DescribeControlCharacters(name, n);
    return changes;
}

QStringList ExportLabelChanges(const ExportedSpectrum& e)
{
    QStringList changes;
    for (const auto& [name, text] : {std::pair{QStringLiteral("the sample ID"), e.Id},
                                     std::pair{QStringLiteral("the data comment"), e.Comment}})
        if (const int n = ControlCharacters(text))
            changes << DescribeControlCharacters(name, n);
    return changes;
}

std::optional<ExportFormat> ExportFormatNamed(const QString& name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("spe"))
        return ExportFormat::Spe;
    if (n == QLatin1String("n42"))
        return ExportFormat::N42;
    if (n == QLatin1String("csv"))
        return ExportFormat::Csv;
    return std::nullopt;
}

bool WriteSpe(std::ostream& out, const ExportedSpectrum& e)
{
    // UTF-8, as the readers of the field expect; SPE has no place for an
    // encoding, and the .dat file's 8-bit labels would reach them as
    // invalid bytes.
    const QString id = OneLine(e.Id), comment = OneLine(e.Comment);
    out << "$SPEC_ID:\r\n" << Utf8(id.isEmpty() ? comment : id) << "\r\n";
    if (!id.isEmpty() && !comment.isEmpty())
        out << "$SPEC_REM:\r\n" << Utf8(comment) << "\r\n";
    // SPE's date names no offset: it is written as the local clock time.
    if (e.Start.isValid())
        out << "$DATE_MEA:\r\n" << Utf8(e.Start.toLocalTime().toString(QStringLiteral("MM/dd/yyyy hh:mm:ss"))) << "\r\n";
    out << "$MEAS_TIM:\r\n" << Seconds(e.LiveTenths) << ' ' << Seconds(e.RealTenths) << "\r\n";
    out << "$DATA:\r\n0 " << (int(e.Counts.size()) - 1) << "\r\n";
    for (std::int32_t c : e.Counts)
        out << c << "\r\n";
    if (WritableCalibration(e)) {
        out << "$ENER_FIT:\r\n" << Coefficients(e) << "\r\n";
        out << "$MCA_CAL:\r\n" << 2 + e.HigherTerms.size() << "\r\n" << Coefficients(e) << " keV\r\n";
    }
    return bool(out);
}

bool WriteN42(std::ostream& out, const ExportedSpectrum& e)
{
    // The schema demands a start time; a spectrum without one is not
    // given an invented date.
    if (!e.Start.isValid())
        return false;
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeDefaultNamespace(QStringLiteral("http://physics.nist.gov/N42/2011/N42"));
    w.writeStartElement(QStringLiteral("RadInstrumentData"));
    w.writeTextElement(QStringLiteral("RadInstrumentDataCreatorName"), QStringLiteral("Tolvane"));

    w.writeStartElement(QStringLiteral("RadInstrumentInformation"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("RadInstrumentInformation-1"));
    // The schema's name pattern allows no punctuation between words.
    w.writeTextElement(QStringLiteral("RadInstrumentManufacturerName"), QStringLiteral("Korvalenti"));
    w.writeTextElement(QStringLiteral("RadInstrumentModelName"), QStringLiteral("Multichannel analyser"));
    w.writeTextElement(QStringLiteral("RadInstrumentClassCode"), QStringLiteral("Other"));
    w.writeStartElement(QStringLiteral("RadInstrumentVersion"));
    w.writeTextElement(QStringLiteral("RadInstrumentComponentName"), QStringLiteral("Software"));
    w.writeTextElement(QStringLiteral("RadInstrumentComponentVersion"), ProgramVersion());
    w.writeEndElement();
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("RadDetectorInformation"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("RadDetectorInformation-1"));
    w.writeTextElement(QStringLiteral("RadDetectorCategoryCode"), QStringLiteral("Gamma"));
    w.writeTextElement(QStringLiteral("RadDetectorKindCode"), QStringLiteral("Other"));
    w.writeEndElement();

    // Every spectrum must name a calibration; without one it is the one
    // the field's readers take as none: all coefficients zero, with the
    // remark SpecUtils writes and reads for it. (A calibration of a remark
    // alone is valid, but readers warn of it as invalid.)
    w.writeStartElement(QStringLiteral("EnergyCalibration"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("EnergyCalibration-1"));
    if (WritableCalibration(e)) {
        // Three coefficients at least: the schema's quadratic.
        std::string values = Coefficients(e);
        if (e.HigherTerms.empty())
            values += " 0";
        w.writeTextElement(QStringLiteral("CoefficientValues"), QString::fromStdString(values));
    } else {
        w.writeTextElement(QStringLiteral("Remark"), QLatin1String(N42NoCalibrationRemark));
        w.writeTextElement(QStringLiteral("CoefficientValues"), QStringLiteral("0 0 0"));
    }
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("RadMeasurement"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("RadMeasurement-1"));
    // The comment is the measurement's remark; the name is the spectrum's
    // title, a remark "Title: ..." where SpecUtils writes and reads one.
    const QString id = OneLine(e.Id), comment = OneLine(e.Comment);
    const QString name = id.isEmpty() ? comment : id;
    if (!id.isEmpty() && !comment.isEmpty())
        w.writeTextElement(QStringLiteral("Remark"), comment);
    w.writeTextElement(QStringLiteral("MeasurementClassCode"),
                       e.Background ? QStringLiteral("Background") : QStringLiteral("Foreground"));
    w.writeTextElement(QStringLiteral("StartDateTime"), XmlDateTime(e.Start));
    w.writeTextElement(QStringLiteral("RealTimeDuration"),
                       QString::fromStdString("PT" + Seconds(std::max(e.RealTenths, 0)) + "S"));
    w.writeStartElement(QStringLiteral("Spectrum"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("Spectrum-1"));
    w.writeAttribute(QStringLiteral("radDetectorInformationReference"), QStringLiteral("RadDetectorInformation-1"));
    w.writeAttribute(QStringLiteral("energyCalibrationReference"), QStringLiteral("EnergyCalibration-1"));
    if (!name.isEmpty())
        w.writeTextElement(QStringLiteral("Remark"), QLatin1String(N42TitlePrefix) + name);
    w.writeTextElement(QStringLiteral("LiveTimeDuration"),
                       QString::fromStdString("PT" + Seconds(std::max(e.LiveTenths, 0)) + "S"));
    std::string data;
    for (size_t i = 0; i < e.Counts.size(); ++i) {
        if (i)
            data += (i % 16 == 0) ? '\n' : ' ';
        data += std::to_string(e.Counts[i]);
    }
    w.writeTextElement(QStringLiteral("ChannelData"), QString::fromStdString(data));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    out.write(xml.constData(), xml.size());
    return bool(out);
}

bool WriteCsv(std::ostream& out, const ExportedSpectrum& e)
{
    // The column names other spectrum programs look for.
    const bool calibrated = WritableCalibration(e);
    out << (calibrated ? "Channel,Energy,Counts\n" : "Channel,Counts\n");
    for (size_t i = 0; i < e.Counts.size(); ++i) {
        out << i << ',';
        if (calibrated)
            out << Exact(e.Energy(int(i))) << ',';
        out << e.Counts[i] << '\n';
    }
    return bool(out);
}

QStringList ExportLacks(ExportFormat format, const ExportedSpectrum& e)
{
    QStringList lacks;
    if (format == ExportFormat::Spe && !e.Start.isValid())
        lacks << QStringLiteral("the SPE file has no acquisition date ($DATE_MEA:), which some readers require");
    return lacks;
}

bool WriteExport(std::ostream& out, ExportFormat format, const ExportedSpectrum& e)
{
    switch (format) {
    case ExportFormat::Spe: return WriteSpe(out, e);
    case ExportFormat::N42: return WriteN42(out, e);
    case ExportFormat::Csv: return WriteCsv(out, e);
    }
    return false;
}

bool SaveExport(const QString& path, ExportFormat format, const ExportedSpectrum& e)
{
    return SaveAtomically(path, [&](std::ostream& out) { return WriteExport(out, format, e); });
}

bool ExportShownSpectrum(AcquisitionState& s, const QString& path)
{
    const auto format = ExportFormatNamed(QFileInfo(path).suffix());
    const ExportedSpectrum e = ExportFromShown(s);
    if (path.size() > MaxPathLength) {
        s.Readouts.Edit1 = QString::fromLatin1(PathTooLongMessage);
        return false;
    }
    if (!format || !SaveExport(path, *format, e)) {
        s.Readouts.Edit1 = QString::fromLatin1(WriteErrorMessage);
        return false;
    }
    ReportLabelChanges(s, ExportLabelChanges(s.ShownHeader) + ExportLacks(*format, e));
    return true;
}


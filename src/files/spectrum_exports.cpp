#include "files/spectrum_exports.h"

#include "files/atomic_save.h"
#include "files/spectrum_files.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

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

std::optional<std::int32_t> Tenths(const QString& seconds)
{
    bool ok = false;
    const double v = seconds.trimmed().toDouble(&ok);
    if (!ok || !(v > -2e8 && v < 2e8))
        return std::nullopt;
    return std::int32_t(v * 10 + (v < 0 ? -0.5 : 0.5));
}

// Enough digits that a float reads back as the same float.
std::string Exact(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

std::optional<float> ParseFloat(const QString& text)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    return ok ? std::optional<float>(v) : std::nullopt;
}

std::optional<std::int32_t> ParseCount(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<std::int32_t>(v) : std::nullopt;
}

QStringList Fields(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// "offset gain [...]": the linear part of a calibration.
bool TakeCalibration(const QString& coefficients, ExportedSpectrum& e)
{
    const QStringList c = Fields(coefficients);
    if (c.size() < 2)
        return false;
    const auto offset = ParseFloat(c[0]), gain = ParseFloat(c[1]);
    if (!offset || !gain)
        return false;
    e.Calibrated = true;
    e.Offset = *offset;
    e.Gain = *gain;
    return true;
}

std::string Latin1(const QString& text) { return text.toLatin1().toStdString(); }

// A label from a header may hold any bytes. As one line of text it must not
// break the SPE file into lines nor put characters into XML that XML forbids.
QString OneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return line.trimmed();
}

}  // namespace

ExportedSpectrum ExportFromHeader(const SpectrumHeader& h, const Spectrum& counts, int channels)
{
    ExportedSpectrum e;
    e.Id = OneLine(h.SampleId()).isEmpty() ? OneLine(h.DataComment()) : OneLine(h.SampleId());
    const QDate date(h.AcqYear(), h.AcqMonth(), h.AcqDay());
    const QTime time(h.AcqHour(), h.AcqMinute(), h.AcqSecond());
    if (date.isValid() && time.isValid())
        e.Start = QDateTime(date, time);
    e.LiveTenths = h.HeaderLive();
    e.RealTenths = h.HeaderReal();
    e.Calibrated = h.CalibMarker() != 1.0f;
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
    return e;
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
    out << "$SPEC_ID:\r\n" << Latin1(OneLine(e.Id)) << "\r\n";
    if (e.Start.isValid())
        out << "$DATE_MEA:\r\n" << Latin1(e.Start.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss"))) << "\r\n";
    out << "$MEAS_TIM:\r\n" << Seconds(e.LiveTenths) << ' ' << Seconds(e.RealTenths) << "\r\n";
    out << "$DATA:\r\n0 " << (int(e.Counts.size()) - 1) << "\r\n";
    for (std::int32_t c : e.Counts)
        out << c << "\r\n";
    if (e.Calibrated) {
        out << "$ENER_FIT:\r\n" << Exact(e.Offset) << ' ' << Exact(e.Gain) << "\r\n";
        out << "$MCA_CAL:\r\n2\r\n" << Exact(e.Offset) << ' ' << Exact(e.Gain) << " keV\r\n";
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
    w.writeTextElement(QStringLiteral("RadInstrumentComponentVersion"), QStringLiteral("Tolvane"));
    w.writeEndElement();
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("RadDetectorInformation"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("RadDetectorInformation-1"));
    w.writeTextElement(QStringLiteral("RadDetectorCategoryCode"), QStringLiteral("Gamma"));
    w.writeTextElement(QStringLiteral("RadDetectorKindCode"), QStringLiteral("Other"));
    w.writeEndElement();

    // Every spectrum must name a calibration; without one it says so.
    w.writeStartElement(QStringLiteral("EnergyCalibration"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("EnergyCalibration-1"));
    if (e.Calibrated) {
        w.writeTextElement(QStringLiteral("CoefficientValues"),
                           QString::fromStdString(Exact(e.Offset) + ' ' + Exact(e.Gain) + " 0"));
    } else {
        w.writeTextElement(QStringLiteral("Remark"), QStringLiteral("Not calibrated"));
    }
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("RadMeasurement"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("RadMeasurement-1"));
    if (!OneLine(e.Id).isEmpty())
        w.writeTextElement(QStringLiteral("Remark"), OneLine(e.Id));
    w.writeTextElement(QStringLiteral("MeasurementClassCode"), QStringLiteral("Foreground"));
    w.writeTextElement(QStringLiteral("StartDateTime"), e.Start.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")));
    w.writeTextElement(QStringLiteral("RealTimeDuration"),
                       QString::fromStdString("PT" + Seconds(std::max(e.RealTenths, 0)) + "S"));
    w.writeStartElement(QStringLiteral("Spectrum"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("Spectrum-1"));
    w.writeAttribute(QStringLiteral("radDetectorInformationReference"), QStringLiteral("RadDetectorInformation-1"));
    w.writeAttribute(QStringLiteral("energyCalibrationReference"), QStringLiteral("EnergyCalibration-1"));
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
    out << (e.Calibrated ? "channel,energy,count\n" : "channel,count\n");
    for (size_t i = 0; i < e.Counts.size(); ++i) {
        out << i << ',';
        if (e.Calibrated)
            out << Exact(e.Energy(int(i))) << ',';
        out << e.Counts[i] << '\n';
    }
    return bool(out);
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
    return true;
}

std::optional<ExportedSpectrum> ReadSpe(std::istream& in)
{
    QStringList lines;
    for (std::string line; std::getline(in, line);)
        lines << QString::fromLatin1(line).trimmed();
    ExportedSpectrum e;
    bool haveData = false, haveTimes = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& key = lines[i];
        auto next = [&](qsizetype k) { return i + k < lines.size() ? lines[i + k] : QString(); };
        // A key's value lines are taken with it, so that a value (a sample
        // ID of "$DATA:", say) is never read as a key.
        if (key == QLatin1String("$SPEC_ID:")) {
            e.Id = next(1);
            ++i;
        } else if (key == QLatin1String("$DATE_MEA:")) {
            e.Start = QDateTime::fromString(next(1), QStringLiteral("MM/dd/yyyy hh:mm:ss"));
            ++i;
        } else if (key == QLatin1String("$MEAS_TIM:")) {
            const QStringList t = next(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (t.size() != 2)
                return std::nullopt;
            const auto live = Tenths(t[0]), real = Tenths(t[1]);
            if (!live || !real)
                return std::nullopt;
            e.LiveTenths = *live;
            e.RealTenths = *real;
            haveTimes = true;
            ++i;
        } else if (key == QLatin1String("$DATA:")) {
            const QStringList range = next(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (range.size() != 2)
                return std::nullopt;
            const auto first = ParseCount(range[0]), last = ParseCount(range[1]);
            if (!first || !last || *first != 0 || *last < -1 || *last >= MaxChannels)
                return std::nullopt;
            for (int c = 0; c <= *last; ++c) {
                const auto count = ParseCount(next(2 + c));
                if (!count)
                    return std::nullopt;
                e.Counts.push_back(*count);
            }
            i += 1 + *last + 1;
            haveData = true;
        } else if (key == QLatin1String("$MCA_CAL:")) {
            if (!TakeCalibration(next(2), e))
                return std::nullopt;
            i += 2;
        }
    }
    if (!haveData || !haveTimes)
        return std::nullopt;
    return e;
}

namespace {

std::optional<std::int32_t> DurationTenths(const QString& text)
{
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1String("PT")) || !t.endsWith(QLatin1Char('S')))
        return std::nullopt;
    return Tenths(t.mid(2, t.size() - 3));
}

}  // namespace

std::optional<ExportedSpectrum> ReadN42(std::istream& in)
{
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QXmlStreamReader r(QByteArray::fromStdString(text));
    ExportedSpectrum e;
    bool haveData = false, haveLive = false, haveReal = false;
    bool inMeasurement = false;  // the sample's name is the measurement's remark
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        const auto name = r.name();
        if (name == QLatin1String("CoefficientValues")) {
            if (!TakeCalibration(r.readElementText(), e))
                return std::nullopt;
        } else if (name == QLatin1String("StartDateTime")) {
            e.Start = QDateTime::fromString(r.readElementText(), QStringLiteral("yyyy-MM-ddThh:mm:ss"));
        } else if (name == QLatin1String("RealTimeDuration")) {
            const auto t = DurationTenths(r.readElementText());
            if (!t)
                return std::nullopt;
            e.RealTenths = *t;
            haveReal = true;
        } else if (name == QLatin1String("LiveTimeDuration")) {
            const auto t = DurationTenths(r.readElementText());
            if (!t)
                return std::nullopt;
            e.LiveTenths = *t;
            haveLive = true;
        } else if (name == QLatin1String("RadMeasurement")) {
            inMeasurement = true;
        } else if (name == QLatin1String("Remark") && inMeasurement && e.Id.isEmpty()) {
            e.Id = r.readElementText();
        } else if (name == QLatin1String("ChannelData")) {
            const QStringList counts = Fields(r.readElementText());
            if (counts.size() > MaxChannels)
                return std::nullopt;
            for (const QString& c : counts) {
                const auto v = ParseCount(c);
                if (!v)
                    return std::nullopt;
                e.Counts.push_back(*v);
            }
            haveData = true;
        }
    }
    if (r.hasError() || !haveData || !haveLive || !haveReal)
        return std::nullopt;
    return e;
}

std::optional<ExportedSpectrum> ReadCsv(std::istream& in)
{
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    ExportedSpectrum e;
    const QString head = QString::fromLatin1(line).trimmed();
    if (head == QLatin1String("channel,energy,count"))
        e.Calibrated = true;
    else if (head != QLatin1String("channel,count"))
        return std::nullopt;
    std::vector<float> energies;
    while (std::getline(in, line)) {
        const QStringList f = QString::fromLatin1(line).trimmed().split(QLatin1Char(','));
        if (f.size() != (e.Calibrated ? 3 : 2) || e.Counts.size() >= size_t(MaxChannels))
            return std::nullopt;
        const auto channel = ParseCount(f[0]), count = ParseCount(f.back());
        if (!channel || *channel != int(e.Counts.size()) || !count)
            return std::nullopt;
        if (e.Calibrated) {
            const auto energy = ParseFloat(f[1]);
            if (!energy)
                return std::nullopt;
            energies.push_back(*energy);
        }
        e.Counts.push_back(*count);
    }
    // The table holds energies, not the line; the line is taken back from
    // the first two channels.
    if (e.Calibrated && energies.size() >= 2) {
        e.Offset = energies[0];
        e.Gain = energies[1] - energies[0];
    }
    return e;
}

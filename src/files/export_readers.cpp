// The readers of the exported formats: what this program writes, and what
// other spectrum programs commonly write in the same formats. A file is read
// exactly or refused with its reason; nothing is guessed.
#include "files/spectrum_exports.h"

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QXmlStreamReader>
#include <cmath>
#include <istream>
#include <iterator>
#include <limits>
#include <string>

namespace {

std::nullopt_t Refuse(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

std::string Whole(std::istream& in)
{
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text as the field writes it: UTF-8, with or without a byte-order mark.
// Exports of earlier versions wrote their labels as 8-bit Latin-1; text
// that is not UTF-8 is read that way, so those files read as before.
QString DecodeText(const std::string& bytes)
{
    QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(view);
}

// Seconds as tenths, rounded half away from zero.
std::optional<std::int32_t> Tenths(const QString& seconds)
{
    bool ok = false;
    const double v = seconds.trimmed().toDouble(&ok);
    if (!ok || !(v > -2e8 && v < 2e8))
        return std::nullopt;
    return std::int32_t(v * 10 + (v < 0 ? -0.5 : 0.5));
}

std::optional<float> ParseFloat(const QString& text)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    return ok && std::isfinite(v) ? std::optional<float>(v) : std::nullopt;
}

// A count: an integer, also when written as a whole decimal ("12.000").
std::optional<std::int32_t> ParseCount(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        return v;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !(d >= std::numeric_limits<std::int32_t>::min() && d <= std::numeric_limits<std::int32_t>::max()) ||
        d != std::floor(d))
        return std::nullopt;
    return std::int32_t(d);
}

QStringList Fields(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// A calibration's coefficients, "offset gain [higher terms]", from the
// numbers at the start of `fields`, at most `most` of them; what follows
// them (a unit) is left in `fields`. Zero terms at the end say nothing.
bool TakeCalibration(QStringList& fields, ExportedSpectrum& e, qsizetype most = 32)
{
    std::vector<float> values;
    while (!fields.isEmpty() && qsizetype(values.size()) < most) {
        const auto v = ParseFloat(fields.first());
        if (!v)
            break;
        values.push_back(*v);
        fields.removeFirst();
    }
    if (values.size() < 2)
        return false;
    while (values.size() > 2 && values.back() == 0)
        values.pop_back();
    e.Calibrated = true;
    e.Offset = values[0];
    e.Gain = values[1];
    e.HigherTerms.assign(values.begin() + 2, values.end());
    return true;
}

bool TakeCalibration(const QString& coefficients, ExportedSpectrum& e)
{
    QStringList fields = Fields(coefficients);
    return TakeCalibration(fields, e);
}

// Files mark a spectrum without calibration in ways of their own: all
// coefficients zero (every channel at one energy), a unit of channels, or,
// from SpecUtils, the line it puts in for a spectrum that has none:
// 0 to 3000 over the channels. Each is read as no calibration.
void NoneWhenMarkedSo(ExportedSpectrum& e, const QString& unit = QString())
{
    if (!e.Calibrated)
        return;
    const QString u = unit.trimmed().toLower();
    const bool channelUnit = u == QLatin1String("ch") || u == QLatin1String("chn") ||
                             u == QLatin1String("channel") || u == QLatin1String("channels");
    const bool flat = e.Gain == 0 && e.HigherTerms.empty();
    bool standIn = false;
    if (e.Offset == 0 && e.HigherTerms.empty() && e.Counts.size() >= 2) {
        // Written with six digits in SPE, nine in N42.
        const double line = 3000.0 / double(e.Counts.size() - 1);
        standIn = std::abs(double(e.Gain) - line) <= 1e-5 * line;
    }
    if (channelUnit || flat || standIn) {
        e.Calibrated = false;
        e.Gain = e.Offset = 0;
        e.HigherTerms.clear();
    }
}

bool IsSpeKey(const QString& line) { return line.startsWith(QLatin1Char('$')) && line.endsWith(QLatin1Char(':')); }

// An xsd:duration of the kind instruments write: "PT3600S", "PT1H0M0.5S", "P1DT2H".
std::optional<std::int32_t> DurationTenths(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^P(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+(?:\\.\\d*)?|\\.\\d+)S)?)?$"));
    const QString t = text.trimmed();
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch() || t == QLatin1String("P") || t.endsWith(QLatin1Char('T')))
        return std::nullopt;
    const double seconds = m.captured(1).toDouble() * 86400 + m.captured(2).toDouble() * 3600 +
                           m.captured(3).toDouble() * 60 + m.captured(4).toDouble();
    return Tenths(QString::number(seconds, 'f', 3));
}

}  // namespace

std::optional<ExportedSpectrum> ReadSpe(std::istream& in, QString* error)
{
    QStringList lines = DecodeText(Whole(in)).split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    const auto line = [&lines](qsizetype k) { return k < lines.size() ? lines[k] : QString(); };
    ExportedSpectrum e;
    bool haveData = false, haveTimes = false, haveMcaCal = false;
    std::optional<QString> fit;
    QString calibrationUnit;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& key = lines[i];
        // A key's value lines are taken with it, so that a value (a sample
        // ID of "$DATA:", say) is never read as a key.
        if (key == QLatin1String("$SPEC_ID:")) {
            // One line from this program; other programs write several.
            QStringList id{line(++i)};
            while (i + 1 < lines.size() && !IsSpeKey(lines[i + 1]))
                id << lines[++i];
            id.removeAll(QString());
            e.Id = id.join(QLatin1Char(' '));
        } else if (key == QLatin1String("$SPEC_REM:")) {
            // Other programs write several lines, or none at all before
            // the next key. SpecUtils adds the file's history, which is not
            // about the sample.
            QStringList remark;
            while (i + 1 < lines.size() && !IsSpeKey(lines[i + 1]))
                remark << lines[++i];
            remark.removeAll(QString());
            remark.removeIf([](const QString& l) { return l.startsWith(QLatin1String("N42 file created by:")); });
            e.Comment = remark.join(QLatin1Char(' '));
        } else if (key == QLatin1String("$DATE_MEA:")) {
            const QString date = line(++i);
            if (!date.isEmpty()) {
                e.Start = QDateTime::fromString(date, QStringLiteral("M/d/yyyy h:mm:ss"));
                if (!e.Start.isValid())
                    return Refuse(error, QStringLiteral("the date \"%1\" is not MM/DD/YYYY hh:mm:ss").arg(date));
            }
        } else if (key == QLatin1String("$MEAS_TIM:")) {
            const QStringList t = Fields(line(++i));
            const auto live = t.size() == 2 ? Tenths(t[0]) : std::nullopt;
            const auto real = t.size() == 2 ? Tenths(t[1]) : std::nullopt;
            if (!live || !real)
                return Refuse(error, QStringLiteral("$MEAS_TIM: needs the live and the real time in seconds"));
            e.LiveTenths = *live;
            e.RealTenths = *real;
            haveTimes = true;
        } else if (key == QLatin1String("$DATA:")) {
            const QStringList range = Fields(line(++i));
            const auto first = range.size() == 2 ? ParseCount(range[0]) : std::nullopt;
            const auto last = range.size() == 2 ? ParseCount(range[1]) : std::nullopt;
            if (!first || !last || *first < 0 || *last < *first - 1)
                return Refuse(error, QStringLiteral("$DATA: needs its first and last channel"));
            if (*last >= MaxChannels)
                return Refuse(error, QStringLiteral("%1 channels, more than the program holds (%2)")
                                         .arg(qint64(*last) + 1)
                                         .arg(MaxChannels));
            if (haveData)
                return Refuse(error, QStringLiteral("more than one $DATA: block"));
            // Channels below the first one listed hold nothing.
            e.Counts.assign(size_t(*first), 0);
            const size_t channels = size_t(*last) + 1;
            while (e.Counts.size() < channels) {
                if (i + 1 >= lines.size() || IsSpeKey(lines[i + 1]))
                    return Refuse(error, QStringLiteral("$DATA: announces %1 counts and holds %2")
                                             .arg(*last - *first + 1)
                                             .arg(qint64(e.Counts.size()) - *first));
                for (const QString& field : Fields(lines[++i])) {
                    const auto count = ParseCount(field);
                    if (!count)
                        return Refuse(error, QStringLiteral("\"%1\" in $DATA: is not a count").arg(field));
                    if (e.Counts.size() >= channels)
                        return Refuse(error, QStringLiteral("$DATA: holds more counts than it announces"));
                    e.Counts.push_back(*count);
                }
            }
            haveData = true;
        } else if (key == QLatin1String("$MCA_CAL:")) {
            // The number of coefficients, then the coefficients and the unit.
            const auto count = ParseCount(line(i + 1));
            QStringList fields = Fields(line(i + 2));
            if (!TakeCalibration(fields, e, count && *count >= 2 ? *count : 32))
                return Refuse(error, QStringLiteral("$MCA_CAL: holds no offset and gain"));
            calibrationUnit = fields.join(QLatin1Char(' '));
            haveMcaCal = true;
            i += 2;
        } else if (key == QLatin1String("$ENER_FIT:")) {
            fit = line(++i);
        }
    }
    if (!haveData)
        return Refuse(error, QStringLiteral("no $DATA: block, so no counts"));
    if (!haveTimes)
        return Refuse(error, QStringLiteral("no $MEAS_TIM: line, so no live and real time"));
    // "$ENER_FIT:" (offset and gain) serves when no "$MCA_CAL:" is given.
    if (!haveMcaCal && fit && !TakeCalibration(*fit, e))
        return Refuse(error, QStringLiteral("$ENER_FIT: holds no offset and gain"));
    NoneWhenMarkedSo(e, calibrationUnit);
    return e;
}

std::optional<ExportedSpectrum> ReadN42(std::istream& in, QString* error)
{
    QXmlStreamReader r(QByteArray::fromStdString(Whole(in)));
    ExportedSpectrum e;
    bool haveData = false, haveLive = false, haveReal = false;
    int measurements = 0, spectra = 0;
    QStringList measurementRemarks, spectrumRemarks;
    std::optional<QString> title;
    QHash<QString, QString> calibrations;  // coefficients by the calibration's id
    QString firstCalibration, calibrationUsed;
    QStringList open;  // the elements around the one read
    QString calibrationId;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isEndElement() && !open.isEmpty())
            open.removeLast();
        if (!r.isStartElement())
            continue;
        const QString name = r.name().toString();
        const QString parent = open.isEmpty() ? QString() : open.last();
        // What describes the measurement is taken from the first one only;
        // a second spectrum is refused below.
        const bool inFirstMeasurement = parent == QLatin1String("RadMeasurement") && measurements == 1;
        if (name == QLatin1String("CoefficientValues") && parent == QLatin1String("EnergyCalibration")) {
            const QString values = r.readElementText();
            calibrations.insert(calibrationId, values);
            if (firstCalibration.isNull())
                firstCalibration = values;
            continue;
        }
        // Remarks of other elements (a detector's state, say) are not about
        // the sample.
        if (inFirstMeasurement && name == QLatin1String("Remark")) {
            if (const QString remark = r.readElementText().trimmed(); !remark.isEmpty())
                measurementRemarks << remark;
            continue;
        }
        if (parent == QLatin1String("Spectrum") && name == QLatin1String("Remark")) {
            // The spectrum's title, and what SpecUtils notes of its own
            // (a more precise real time, a tag, its parse warnings).
            const QString remark = r.readElementText().trimmed();
            const auto starts = [&remark](const char* prefix) {
                return remark.startsWith(QLatin1String(prefix).trimmed(), Qt::CaseInsensitive);
            };
            if (starts(N42TitlePrefix)) {
                const QString text = remark.mid(QLatin1String(N42TitlePrefix).trimmed().size()).trimmed();
                title = title ? *title + QLatin1Char(' ') + text : text;
            } else if (!remark.isEmpty() && !starts("RealTime:") && !starts("Tag:") && !starts("Parser Warning:")) {
                spectrumRemarks << remark;
            }
            continue;
        }
        if (inFirstMeasurement && name == QLatin1String("MeasurementClassCode")) {
            e.Background = r.readElementText().trimmed() == QLatin1String("Background");
            continue;
        }
        if (inFirstMeasurement && name == QLatin1String("StartDateTime")) {
            // With "Z" or an offset the instant is kept with its offset;
            // without one it is the clock time the file states.
            const QString text = r.readElementText().trimmed();
            e.Start = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!e.Start.isValid())
                return Refuse(error, QStringLiteral("the start time \"%1\" is not a date and time").arg(text));
            // Whole seconds, as every format of the program keeps them.
            e.Start = e.Start.addMSecs(-e.Start.time().msec());
            continue;
        }
        if (inFirstMeasurement && name == QLatin1String("RealTimeDuration")) {
            const QString text = r.readElementText();
            const auto t = DurationTenths(text);
            if (!t)
                return Refuse(error, QStringLiteral("the real time \"%1\" is not a duration").arg(text.trimmed()));
            e.RealTenths = *t;
            haveReal = true;
            continue;
        }
        if (parent == QLatin1String("Spectrum") && name == QLatin1String("LiveTimeDuration")) {
            const QString text = r.readElementText();
            const auto t = DurationTenths(text);
            if (!t)
                return Refuse(error, QStringLiteral("the live time \"%1\" is not a duration").arg(text.trimmed()));
            e.LiveTenths = *t;
            haveLive = true;
            continue;
        }
        if (parent == QLatin1String("Spectrum") && name == QLatin1String("ChannelData")) {
            // A second block would be added onto the first: one spectrum's
            // counts are one block.
            if (haveData)
                return Refuse(error, QStringLiteral("more than one ChannelData in the spectrum"));
            const QString code = r.attributes().value(QLatin1String("compressionCode")).toString().trimmed();
            const bool countedZeroes = code == QLatin1String("CountedZeroes");
            if (!countedZeroes && !code.isEmpty() && code != QLatin1String("None"))
                return Refuse(error, QStringLiteral("the counts are compressed as \"%1\", which the program cannot "
                                                    "read")
                                         .arg(code));
            const QStringList values = Fields(r.readElementText());
            for (qsizetype k = 0; k < values.size(); ++k) {
                const auto v = ParseCount(values[k]);
                if (!v)
                    return Refuse(error, QStringLiteral("\"%1\" in ChannelData is not a count").arg(values[k]));
                // In CountedZeroes a 0 is followed by the number of zero
                // channels it stands for.
                std::int32_t zeroes = 0;
                if (countedZeroes && *v == 0) {
                    const auto n = k + 1 < values.size() ? ParseCount(values[++k]) : std::nullopt;
                    if (!n || *n < 1)
                        return Refuse(error, QStringLiteral("a counted zero in ChannelData lacks its number of "
                                                            "channels"));
                    zeroes = *n;
                }
                const std::int64_t after = std::int64_t(e.Counts.size()) + (zeroes > 0 ? zeroes : 1);
                if (after > MaxChannels)
                    return Refuse(error, QStringLiteral("more than %1 channels, more than the program holds")
                                             .arg(MaxChannels));
                if (zeroes > 0)
                    e.Counts.insert(e.Counts.end(), size_t(zeroes), 0);
                else
                    e.Counts.push_back(*v);
            }
            haveData = true;
            continue;
        }
        open << name;
        if (name == QLatin1String("EnergyCalibration"))
            calibrationId = r.attributes().value(QLatin1String("id")).toString();
        else if (name == QLatin1String("RadMeasurement"))
            ++measurements;
        else if (name == QLatin1String("Spectrum")) {
            if (++spectra > 1)
                return Refuse(error, QStringLiteral("more than one spectrum; the program reads files of one"));
            calibrationUsed = r.attributes().value(QLatin1String("energyCalibrationReference")).toString();
        }
    }
    if (r.hasError())
        return Refuse(error, QStringLiteral("not well-formed XML: %1 (line %2)")
                                 .arg(r.errorString())
                                 .arg(r.lineNumber()));
    if (!haveData)
        return Refuse(error, QStringLiteral("no ChannelData, so no counts"));
    if (!haveLive || !haveReal)
        return Refuse(error, QStringLiteral("no %1 time").arg(haveLive ? QStringLiteral("real")
                                                                       : QStringLiteral("live")));
    // The sample's name is the spectrum's title; files without one (this
    // program's before it wrote titles) give it as the measurement's first
    // remark. Every other remark about the sample is the comment.
    if (!title && !measurementRemarks.isEmpty())
        title = measurementRemarks.takeFirst();
    e.Id = title.value_or(QString());
    e.Comment = (measurementRemarks + spectrumRemarks).join(QLatin1Char(' '));
    // The calibration the spectrum names, else the only or first one.
    const QString coefficients = calibrations.value(calibrationUsed, firstCalibration);
    if (!coefficients.isNull() && !TakeCalibration(coefficients, e))
        return Refuse(error, QStringLiteral("the energy calibration holds no offset and gain"));
    NoneWhenMarkedSo(e);
    return e;
}

std::optional<ExportedSpectrum> ReadCsv(std::istream& in, QString* error)
{
    QStringList lines = DecodeText(Whole(in)).split(QLatin1Char('\n'));
    // The header names the columns, in any case and order: Channel,
    // Energy (with or without a unit) and Counts ("count" in exports of
    // earlier versions).
    int channelColumn = -1, energyColumn = -1, countColumn = -1;
    QStringList names = lines.value(0).trimmed().split(QLatin1Char(','));
    for (int c = 0; c < names.size(); ++c) {
        QString n = names[c].trimmed().toLower();
        if (n.size() >= 2 && n.startsWith(QLatin1Char('"')) && n.endsWith(QLatin1Char('"')))
            n = n.mid(1, n.size() - 2).trimmed();
        if (n == QLatin1String("channel"))
            channelColumn = c;
        else if (n == QLatin1String("counts") || n == QLatin1String("count"))
            countColumn = c;
        else if (n.startsWith(QLatin1String("energy")))
            energyColumn = c;
    }
    if (countColumn < 0)
        return Refuse(error, QStringLiteral("the first line names no Counts column"));
    ExportedSpectrum e;
    std::vector<float> energies;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString row = lines[i].trimmed();
        if (row.isEmpty())
            continue;
        const QStringList f = row.split(QLatin1Char(','));
        if (f.size() != names.size())
            return Refuse(error, QStringLiteral("line %1 has %2 fields, the header names %3")
                                     .arg(i + 1)
                                     .arg(f.size())
                                     .arg(names.size()));
        if (e.Counts.size() >= size_t(MaxChannels))
            return Refuse(error, QStringLiteral("more than %1 channels, more than the program holds").arg(MaxChannels));
        const auto count = ParseCount(f[countColumn]);
        if (!count)
            return Refuse(error, QStringLiteral("line %1: \"%2\" is not a count").arg(i + 1).arg(f[countColumn]));
        if (channelColumn >= 0) {
            const auto channel = ParseCount(f[channelColumn]);
            if (!channel || *channel != int(e.Counts.size()))
                return Refuse(error, QStringLiteral("line %1: channel %2 where channel %3 belongs")
                                         .arg(i + 1)
                                         .arg(f[channelColumn].trimmed())
                                         .arg(e.Counts.size()));
        }
        if (energyColumn >= 0) {
            const auto energy = ParseFloat(f[energyColumn]);
            if (!energy)
                return Refuse(error, QStringLiteral("line %1: \"%2\" is not an energy").arg(i + 1).arg(f[energyColumn]));
            energies.push_back(*energy);
        }
        e.Counts.push_back(*count);
    }
    // The table holds energies, not the line; the line is taken back from
    // the first and the last channel, which fixes the gain best.
    if (energies.size() >= 2) {
        e.Offset = energies.front();
        e.Gain = float((double(energies.back()) - double(energies.front())) / double(energies.size() - 1));
        // Energies at both ends of the float range give no gain a float holds.
        e.Calibrated = std::isfinite(e.Gain);
        NoneWhenMarkedSo(e);
    }
    return e;
}

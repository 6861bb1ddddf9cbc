/*
 * Turns a calculated activity result into a ResultRecord. TakeSpectra, TakeCalibration,
 * TakeFactors and TakeRows each fill one part, and RecordFromState and RecordOfCalculation combine
 * them, from the window's state or from files and workings. StampRecord adds the identity fields
 * separately, so building a record and stamping it are two steps. Float figures pass through
 * Decimal, so the record holds their shortest decimal value.
 */
#include "results/result_record.h"

#include "analysis/energy_calibration.h"
#include "files/header_takeover.h"
#include "files/spectrum_exports.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>
#include <charconv>
#include <cstdlib>
#include <string>
#include <pwd.h>
#include <unistd.h>

QString OriginName(ResultOrigin origin)
{
    // An origin outside the three cases falls through to an empty name.
    switch (origin) {
    case ResultOrigin::Window: return QStringLiteral("window");
    case ResultOrigin::Cli: return QStringLiteral("cli");
    case ResultOrigin::Monitoring: return QStringLiteral("monitoring");
    }
    return {};
}

namespace {

QString AcquisitionDate(const SpectrumHeader& h)
{
    // A header whose year, month and day are all zero has no date, and the record's AcquiredAt
    // stays empty.
    if (h.AcqYear() == 0 && h.AcqMonth() == 0 && h.AcqDay() == 0)
        return {};
    return AcquisitionTimeText({int(h.AcqYear()), int(h.AcqMonth()), int(h.AcqDay()), int(h.AcqHour()),
                                int(h.AcqMinute()), int(h.AcqSecond())},
                               QTimeZone::systemTimeZone());
}

// A single-precision figure as the double its shortest decimal text names:
// 12.3f is kept as 12.3, not as 12.300000190734863, and still reads back
// as the same float.
double Decimal(float value)
{
    char text[32];
    // std::to_chars without a precision writes the shortest text that reads back as the same
    // float, for example "12.3", and strtod then parses that text as a double.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::strtod(std::string(text, end).c_str(), nullptr);
}

// The login of the user running the program: the account, not a variable
// anyone can set, unless the account has no name.
QString LoginName()
{
    // The passwd entry follows the real uid; USER is used only when there is no entry or name, and
    // the numeric uid only when USER is empty too.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QString::number(::getuid()) : user;
}

}  // namespace

QString AcquisitionTimeText(const std::array<int, 6>& t, const QTimeZone& zone)
{
    // The header's fields are formatted first, so an impossible date can still be returned as
    // stated.
    const QString local = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", t[0], t[1], t[2], t[3], t[4], t[5]);
    const QDate date(t[0], t[1], t[2]);
    const QTime time(t[3], t[4], t[5]);
    const QDateTime at(date, time, zone);
    if (!date.isValid() || !time.isValid() || !at.isValid())
        return local;  // a date no calendar has, kept as the header states it
    // Example: an offset of -16200 seconds gives "-04:30", since 16200 / 3600 is 4 and 16200 %
    // 3600 / 60 is 30; an offset of 3600 gives "+01:00".
    const int offset = at.offsetFromUtc();
    return local + QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 3600,
                                     std::abs(offset) % 3600 / 60);
}

namespace {

void TakeSpectra(ResultRecord& r, const SpectrumHeader& sample, const SpectrumOrigin& sampleOrigin,
                 const SpectrumHeader& background, const SpectrumOrigin& backgroundOrigin)
{
    r.SamplePath = sampleOrigin.Path;
    r.SampleSha256 = sampleOrigin.Sha256;
    r.SampleId = sample.SampleId();
    r.SampleComment = sample.DataComment();
    r.AcquiredAt = AcquisitionDate(sample);
    // The header's live and real figures are divided by ten, so 1234 becomes 123.4 seconds.
    r.SampleLiveSeconds = sample.HeaderLive() / 10.0;
    r.SampleRealSeconds = sample.HeaderReal() / 10.0;
    r.Channels = sample.HeaderChannels();
    r.BackgroundPath = backgroundOrigin.Path;
    r.BackgroundSha256 = backgroundOrigin.Sha256;
    r.BackgroundRealSeconds = background.HeaderReal() / 10.0;
}

void TakeCalibration(ResultRecord& r, float gain, float offset, const QString& unit)
{
    // Called only for a calibrated source; otherwise Calibrated stays false, with gain and offset
    // 0.
    r.Calibrated = true;
    r.CalibrationGain = Decimal(gain);
    r.CalibrationOffset = Decimal(offset);
    r.CalibrationUnit = unit;
}

void TakeFactors(ResultRecord& r, std::int32_t altFactors)
{
    r.FactorSet = altFactors;
    // The record keeps both the set number and the factor values it resolved to at this moment.
    const ActivityFactorSet& factors = ActivityFactorsFor(altFactors);
    r.FactorCsAll = Decimal(factors.CsAll);
    r.FactorCs134 = Decimal(factors.Cs134);
    r.FactorK40 = Decimal(factors.K40);
}

void TakeRows(ResultRecord& r, const ActivityTable& table, const std::optional<ActivityLimits>& limits)
{
    for (size_t i = 0; i < table.size(); ++i) {
        ResultRow& row = r.Rows[i];
        row.Activity = Decimal(table[i].Activity);
        row.Uncertainty = Decimal(table[i].Uncertainty);
        // Without limits the three optional fields stay absent and are written as NULL.
        if (limits) {
            row.DecisionThreshold = (*limits)[i].DecisionThreshold;
            row.DetectionLimit = (*limits)[i].DetectionLimit;
            // The comparison uses the raw float activity, not the Decimal value stored above.
            row.BelowDetectionLimit = double(table[i].Activity) < (*limits)[i].DetectionLimit;
        }
    }
}

}  // namespace

ResultRecord RecordFromState(const AcquisitionState& s, const ActivityTable& table,
                             const std::optional<ActivityLimits>& limits)
{
    ResultRecord r;
    TakeSpectra(r, s.Mem1Header, s.Mem1Origin, s.Mem2Header, s.Mem2Origin);
    // Only a CalibValid of exactly 1 counts as calibrated; the unit comes from the state.
    if (s.CalibValid == 1)
        TakeCalibration(r, s.CalibGain, s.CalibOffset, CalibUnitText(s));
    TakeFactors(r, s.AltFactors);
    // The state's three ROI entries map one to one onto Windows by index.
    for (int roi = 0; roi < 3; ++roi) {
        const RoiRecord& w = s.RoiTable[size_t(roi)];
        const RoiSum& sum = s.RoiSums[size_t(roi)];
        r.Windows[size_t(roi)] = {w.LowCh, w.HighCh, sum.GrossSum, sum.NetSum};
    }
    TakeRows(r, table, limits);
    return r;
}

ResultRecord RecordOfCalculation(const SpectrumHeader& sample, const SpectrumOrigin& sampleOrigin,
                                 const SpectrumHeader& background, const SpectrumOrigin& backgroundOrigin,
                                 const ActivityWorkings& w)
{
    ResultRecord r;
    TakeSpectra(r, sample, sampleOrigin, background, backgroundOrigin);
    // The sample's header is tried first, and the background's calibration is used only when the
    // sample has none; no unit is recorded on this path.
    for (const SpectrumHeader* h : {&sample, &background})
        if (HeaderCalibrated(*h)) {
            TakeCalibration(r, h->HeaderGain(), h->HeaderOffset(), {});
            break;
        }
    TakeFactors(r, w.AltFactors);
    // Each window is placed by its Roi, not by its position in ActivityWindows.
    for (const ActivityWindow& window : ActivityWindows) {
        const RoiSum& sum = w.Sums[size_t(window.Roi)];
        r.Windows[size_t(window.Roi)] = {window.LowCh, window.HighCh, sum.GrossSum, sum.NetSum};
    }
    // Without a table the rows keep their defaults: zero activity and uncertainty, and no limits.
    if (w.Table)
        TakeRows(r, *w.Table, w.Limits);
    return r;
}

void StampRecord(ResultRecord& r, ResultOrigin origin)
{
    // Each stamp draws a fresh uuid, so stamping the same record twice gives it a new identity.
    r.Uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.RecordedAt = QDateTime::currentDateTimeUtc();
    r.Operator = LoginName();
    r.Host = QSysInfo::machineHostName();
    // Only the executable's file name is kept, not its folder.
    r.Program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    r.ProgramVersion = ProgramVersion();
    r.Origin = OriginName(origin);
}

QString Sha256Hex(const QByteArray& bytes)
{
    // toHex gives lowercase hex, 64 characters for SHA-256.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

#include "results/result_record.h"

#include "analysis/energy_calibration.h"
#include "files/spectrum_exports.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>
#include <charconv>
#include <cstdlib>
#include <string>
#include <pwd.h>
#include <unistd.h>

QString OriginName(ResultOrigin origin)
{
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
    if (h.AcqYear() == 0 && h.AcqMonth() == 0 && h.AcqDay() == 0)
        return {};
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", int(h.AcqYear()), int(h.AcqMonth()), int(h.AcqDay()),
                             int(h.AcqHour()), int(h.AcqMinute()), int(h.AcqSecond()));
}

// A single-precision figure as the double its shortest decimal text names:
// 12.3f is kept as 12.3, not as 12.300000190734863, and still reads back
// as the same float.
double Decimal(float value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::strtod(std::string(text, end).c_str(), nullptr);
}

// The login of the user running the program: the account, not a variable
// anyone can set, unless the account has no name.
QString LoginName()
{
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QString::number(::getuid()) : user;
}

}  // namespace

ResultRecord RecordFromState(const AcquisitionState& s, const ActivityTable& table,
                             const std::optional<ActivityLimits>& limits)
{
    ResultRecord r;
    const SpectrumHeader& sample = s.Mem1Header;
    r.SamplePath = s.Mem1Origin.Path;
    r.SampleSha256 = s.Mem1Origin.Sha256;
    r.SampleId = sample.SampleId();
    r.SampleComment = sample.DataComment();
    r.AcquiredAt = AcquisitionDate(sample);
    r.SampleLiveSeconds = sample.HeaderLive() / 10.0;
    r.SampleRealSeconds = sample.HeaderReal() / 10.0;
    r.Channels = sample.HeaderChannels();
    r.BackgroundPath = s.Mem2Origin.Path;
    r.BackgroundSha256 = s.Mem2Origin.Sha256;
    r.BackgroundRealSeconds = s.Mem2Header.HeaderReal() / 10.0;
    r.Calibrated = s.CalibValid == 1;
    if (r.Calibrated) {
        r.CalibrationGain = Decimal(s.CalibGain);
        r.CalibrationOffset = Decimal(s.CalibOffset);
        r.CalibrationUnit = CalibUnitText(s);
    }
    r.FactorSet = s.AltFactors;
    const ActivityFactorSet& factors = ActivityFactorsFor(s.AltFactors);
    r.FactorCsAll = Decimal(factors.CsAll);
    r.FactorCs134 = Decimal(factors.Cs134);
    r.FactorK40 = Decimal(factors.K40);
    for (int roi = 0; roi < 3; ++roi) {
        const RoiRecord& w = s.RoiTable[size_t(roi)];
        const RoiSum& sum = s.RoiSums[size_t(roi)];
        r.Windows[size_t(roi)] = {w.LowCh, w.HighCh, sum.GrossSum, sum.NetSum};
    }
    for (size_t i = 0; i < table.size(); ++i) {
        ResultRow& row = r.Rows[i];
        row.Activity = Decimal(table[i].Activity);
        row.Uncertainty = Decimal(table[i].Uncertainty);
        if (limits) {
            row.DecisionThreshold = (*limits)[i].DecisionThreshold;
            row.DetectionLimit = (*limits)[i].DetectionLimit;
            row.BelowDetectionLimit = double(table[i].Activity) < (*limits)[i].DetectionLimit;
        }
    }
    return r;
}

void StampRecord(ResultRecord& r, ResultOrigin origin)
{
    r.Uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.RecordedAt = QDateTime::currentDateTimeUtc();
    r.Operator = LoginName();
    r.Host = QSysInfo::machineHostName();
    r.Program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    r.ProgramVersion = ProgramVersion();
    r.Origin = OriginName(origin);
}

QString Sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

#pragma once

#include "activity/activity_calculation.h"
#include "activity/activity_table.h"
#include "activity/detection_limits.h"
#include "state/acquisition_state.h"

#include <QDateTime>
#include <QTimeZone>
#include <QString>
#include <array>
#include <optional>

// One activity result as the register keeps it: who made it where and
// with what, from which spectra, and the four rows as they were shown.
// A record is written once and never changed; a recalculation is a record
// of its own that names the one it replaces.

// Where a result was made.
enum class ResultOrigin { Window, Cli, Monitoring };
QString OriginName(ResultOrigin origin);  // "window", "cli", "monitoring"

// One of the three fixed windows as the calculation summed it.
struct ResultWindow {
    int LowCh = 0, HighCh = 0;
    qint64 GrossSum = 0, NetSum = 0;
    bool operator==(const ResultWindow&) const = default;
};

// One row of the result table, in Bq/Kg. The limits are absent when the
// calculation could not give them.
struct ResultRow {
    double Activity = 0;
    double Uncertainty = 0;
    std::optional<double> DecisionThreshold;
    std::optional<double> DetectionLimit;
    std::optional<bool> BelowDetectionLimit;
    bool operator==(const ResultRow&) const = default;
};

// The rows in the table's order, under the table's names.
inline constexpr std::array<const char*, 4> ResultNuclides = ActivityRowNames;
// The row of a nuclide named in any case ("cs-137"), or nothing.
inline std::optional<int> NuclideRow(const QString& name) { return ActivityRowNamed(name); }

// Where the register put a record in its chain: given by the register when
// it takes the record, never by the program that made it.
struct RegisterLink {
    qint64 Sequence = 0;     // 1, 2, 3, ... in the order the register took its records
    QDateTime InsertedAt;    // the register's own clock (the server's on PostgreSQL), UTC
    int Layout = 0;          // the register layout of the program that wrote it
    QString PreviousHash;    // RecordHash of the record before it (zeros for the first)
    QString RecordHash;      // SHA-256 over PreviousHash and the record's fields, hex
    bool operator==(const RegisterLink&) const = default;
};

struct ResultRecord {
    qint64 Number = 0;       // given by the register; 0 while not recorded
    RegisterLink Link;       // given by the register; empty while not recorded
    QString Uuid;            // given when the record is made, so a redelivery is known
    QDateTime RecordedAt;    // UTC, to the millisecond
    QString Operator;        // the user's login
    QString Host;
    QString Program;         // "tolvane", "tolvane-cli"
    QString ProgramVersion;
    QString Origin;          // OriginName
    QString Replaces;        // the Uuid of the record a recalculation replaces

    QString SamplePath;      // absolute
    QString SampleSha256;    // of the bytes read, hex
    QString SampleId;
    QString SampleComment;
    QString AcquiredAt;      // the header's local time with the offset of its zone then,
                             // "2026-03-07T09:05:41+01:00"; empty without a date
                             // (records made before the offset was kept: "2026-03-07 09:05:41")
    double SampleLiveSeconds = 0;
    double SampleRealSeconds = 0;
    int Channels = 0;        // of the sample as read

    QString BackgroundPath;
    QString BackgroundSha256;
    double BackgroundRealSeconds = 0;

    bool Calibrated = false;
    double CalibrationGain = 0, CalibrationOffset = 0;  // energy = channel x gain + offset
    QString CalibrationUnit;

    int FactorSet = 0;                     // AltFactors
    std::array<ResultWindow, 3> Windows;   // by ROI: 0 K-40, 1 Cs-All, 2 Cs-134
    std::array<ResultRow, 4> Rows;         // Cs-All, Cs-134, Cs-137, K-40

    // A monitoring interval that lost its link or ended short of its
    // preset: its figures stand for the real time it reached, and it is
    // never taken for a clean interval.
    bool Incomplete = false;
    // What else belongs to the result in words: why it is incomplete, the
    // alarms it raised and what their command did.
    QString Note;

    // The factor values the activities were worked out with (Bq/Kg per
    // count per second), not only the set; absent in records made before
    // they were kept.
    std::optional<double> FactorCsAll, FactorCs134, FactorK40;
    // The analyser that measured the sample, when the program measured it
    // itself (monitoring): the bridge's serial number.
    QString AnalyserSerial;
    // Monitoring: when the interval started and ended (UTC), and for each
    // row the limit in force and its verdict ("below", "warning",
    // "alarm"); absent for a row without a limit.
    QDateTime IntervalStart, IntervalEnd;
    std::array<std::optional<double>, 4> Limits;
    std::array<QString, 4> Verdicts;

    bool operator==(const ResultRecord&) const = default;
};

// The result the state holds after "Bq Calic" or "Re Calic": the spectra
// read into Mem1 and Mem2 (their files and fingerprints), the times, the
// calibration, the windows and sums, and the rows with their limits. The
// stamp (uuid, time, who, where, which program) is left to StampRecord.
ResultRecord RecordFromState(const AcquisitionState& state, const ActivityTable& table,
                             const std::optional<ActivityLimits>& limits);

// A result worked out from files, as the command-line tool and the station
// make it: the spectra as read (headers and files), the calibration the
// sample's header carries (else the background's, as the window would take
// it over), the fixed windows, their sums and the rows with their limits.
ResultRecord RecordOfCalculation(const SpectrumHeader& sample, const SpectrumOrigin& sampleOrigin,
                                 const SpectrumHeader& background, const SpectrumOrigin& backgroundOrigin,
                                 const ActivityWorkings& workings);

// Gives the record a new uuid, the time now (UTC), the user's login, the
// host's name, the program (the name of its executable) and its version,
// and the origin.
void StampRecord(ResultRecord& record, ResultOrigin origin);

// The local time a spectrum header states, with the offset from UTC the
// zone had at that moment ("2026-03-07T09:05:41+01:00"): the analyser's
// clock is set from the computer's local time. A time that occurs twice
// (the hour after clocks go back) takes the offset the zone data gives.
// `t`: year, month, day, hour, minute, second.
QString AcquisitionTimeText(const std::array<int, 6>& t, const QTimeZone& zone);

// SHA-256 of bytes, as lowercase hex.
QString Sha256Hex(const QByteArray& bytes);

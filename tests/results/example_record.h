#pragma once

#include "results/result_record.h"

#include <QTimeZone>

// A record with every field set to something of its own (and the limits of
// the last row absent), as a calculation would leave it before its stamp.
inline ResultRecord ExampleRecord(const QString& sampleId, int n = 0)
{
    ResultRecord r;
    r.SamplePath = QStringLiteral("/data/samples/räucherlachs %1.dat").arg(n);
    r.SampleSha256 = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    r.SampleId = sampleId;
    r.SampleComment = QStringLiteral("rice, 1 kg; \"dry\"");
    r.AcquiredAt = QStringLiteral("2026-03-07 09:05:41");
    r.SampleLiveSeconds = 3587.3;
    r.SampleRealSeconds = 3600.0;
    r.Channels = 2048;
    r.BackgroundPath = QStringLiteral("/data/bg/background.dat");
    r.BackgroundSha256 = QStringLiteral("60303ae22b998861bce3b28f33eec1be758a213c86c93c076dbe9f558c11c752");
    r.BackgroundRealSeconds = 72000.0;
    r.Calibrated = true;
    r.CalibrationGain = 0.7312;
    r.CalibrationOffset = -3.25;
    r.CalibrationUnit = QStringLiteral("keV");
    r.FactorSet = 1;
    r.Windows = {{{686, 756, 123456, 2345}, {272, 354, 98765, 4321 + n}, {372, 420, 54321, -12}}};
    r.Rows = {{{12.3 + n, 1.5, 2.25, 4.5, false},
               {3.25, 0.75, 1.125, 2.5, false},
               {9.05, 1.5, 2.0, 4.25, false},
               {420.5, 30.25, std::nullopt, std::nullopt, std::nullopt}}};
    r.FactorCsAll = 134.92;
    r.FactorCs134 = 205.64;
    r.FactorK40 = 2000.0;
    r.AnalyserSerial = QStringLiteral("FT4XK2Q1");
    r.IntervalStart = QDateTime(QDate(2026, 3, 7), QTime(8, 5, 41), QTimeZone::utc());
    r.IntervalEnd = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 41, 250), QTimeZone::utc());
    r.Limits[2] = 20.0;
    r.Verdicts[2] = QStringLiteral("below");
    return r;
}

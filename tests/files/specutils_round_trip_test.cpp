// Spectra this program exported, read by SpecUtils and written again by
// its own SPE and N42 writers, come back as they were. The files SpecUtils
// wrote are kept in data/specutils (see the README there).
#include "files/header_takeover.h"
#include "files/spectrum_exports.h"
#include "files/spectrum_input.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <sstream>
#include <string>

namespace {

// The spectra the kept files began as: labelled (with characters beyond
// ASCII and XML's own), with and without a calibration.
ExportedSpectrum Original(bool calibrated)
{
    ExportedSpectrum e;
    e.Id = calibrated ? QStringLiteral("Probe-\u00c41 & <b>") : QStringLiteral("S-0042");
    e.Comment = calibrated ? QStringLiteral("rice, 1 kg") : QStringLiteral("soil, bay 4");
    e.Start = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 41));
    e.LiveTenths = 35987;
    e.RealTenths = 36000;
    e.Calibrated = calibrated;
    e.Gain = calibrated ? 0.7312f : 0;
    e.Offset = calibrated ? -3.25f : 0;
    for (int c = 0; c < 256; ++c)
        e.Counts.push_back(c % 13 < 4 ? 0 : (c * 37) % 1000);
    return e;
}

QByteArray Fixture(const QString& name)
{
    QFile f(QDir(QStringLiteral(TOLVANE_FILES_TEST_DATA)).filePath(QStringLiteral("specutils/") + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(SpecUtilsRoundTrip, WhatSpecUtilsWroteOfAnExportReadsBackAsTheOriginal)
{
    for (bool calibrated : {true, false})
        for (const char* exported : {"spe", "n42"})
            for (const char* rewritten : {"spe", "n42"}) {
                const QString name = QStringLiteral("%1.%2.%3")
                                         .arg(calibrated ? QStringLiteral("calibrated") : QStringLiteral("uncalibrated"),
                                              QLatin1String(exported), QLatin1String(rewritten));
                const std::string what = name.toStdString();
                const QByteArray bytes = Fixture(name);
                ASSERT_FALSE(bytes.isEmpty()) << what << ": no such fixture";
                std::istringstream in(bytes.toStdString());
                const auto input = ReadSpectrumInput(in);
                ASSERT_TRUE(input->Error.isEmpty()) << what << ": " << input->Error.toStdString();
                ASSERT_TRUE(input->File.Accepted()) << what;
                EXPECT_EQ(QString::fromLatin1(rewritten).toUpper(), FormatName(input->Format)) << what;

                const ExportedSpectrum original = Original(calibrated);
                const ExportedSpectrum& back = input->Spectrum;
                EXPECT_EQ(original.Counts, back.Counts) << what;
                EXPECT_EQ(original.Id, back.Id) << what;
                EXPECT_EQ(original.Comment, back.Comment) << what;
                // SpecUtils writes a time without an offset back as UTC ("Z");
                // the clock time stays.
                const QString clock = QStringLiteral("yyyy-MM-dd hh:mm:ss");
                EXPECT_EQ(original.Start.toString(clock), back.Start.toString(clock)) << what;
                EXPECT_EQ(original.LiveTenths, back.LiveTenths) << what;
                EXPECT_EQ(original.RealTenths, back.RealTenths) << what;
                EXPECT_EQ(original.Calibrated, back.Calibrated) << what;
                // SpecUtils writes six digits in SPE, nine in N42.
                EXPECT_NEAR(original.Gain, back.Gain, 1e-6) << what;
                EXPECT_NEAR(original.Offset, back.Offset, 1e-5) << what;
                EXPECT_TRUE(back.HigherTerms.empty()) << what;
                // And so the header the window takes.
                EXPECT_EQ(original.Id, input->File.Header.SampleId()) << what;
                EXPECT_EQ(original.Comment, input->File.Header.DataComment()) << what;
                EXPECT_EQ(original.Calibrated, HeaderCalibrated(input->File.Header)) << what;
            }
}

// Spectra this program exported, read by SpecUtils and written again by
// its own SPE and N42 writers, come back as they were. The exports and what
// SpecUtils wrote of them are kept in data/specutils (see ../README.md).
#include "files/header_takeover.h"
#include "files/spectrum_exports.h"
#include "files/spectrum_input.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::unique_ptr<SpectrumInput> ReadFixture(const QString& name)
{
    QFile f(QDir(QStringLiteral(TOLVANE_FILES_TEST_DATA)).filePath(QStringLiteral("specutils/") + name));
    std::istringstream in(f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string());
    return ReadSpectrumInput(in);
}

}  // namespace

TEST(SpecUtilsRoundTrip, WhatSpecUtilsWroteOfAnExportReadsBackAsTheOriginal)
{
    for (const char* kind : {"calibrated", "uncalibrated"})
        for (const char* exported : {"spe", "n42"}) {
            const QString source = QStringLiteral("%1.%2").arg(QLatin1String(kind), QLatin1String(exported));
            const auto original = ReadFixture(QStringLiteral("exported/") + source);
            ASSERT_TRUE(original->File.Accepted()) << source.toStdString() << ": " << original->Error.toStdString();
            const ExportedSpectrum& o = original->Spectrum;
            // Labelled both ways, with characters beyond ASCII and XML's own
            // in the calibrated one.
            ASSERT_FALSE(o.Id.isEmpty() || o.Comment.isEmpty()) << source.toStdString();
            ASSERT_EQ(QLatin1String(kind) == QLatin1String("calibrated"), o.Calibrated) << source.toStdString();

            for (const char* rewritten : {"spe", "n42"}) {
                const QString name = source + QLatin1Char('.') + QLatin1String(rewritten);
                const std::string what = name.toStdString();
                const auto input = ReadFixture(name);
                ASSERT_TRUE(input->Error.isEmpty()) << what << ": " << input->Error.toStdString();
                ASSERT_TRUE(input->File.Accepted()) << what;
                EXPECT_EQ(QString::fromLatin1(rewritten).toUpper(), FormatName(input->Format)) << what;

                const ExportedSpectrum& back = input->Spectrum;
                EXPECT_EQ(o.Counts, back.Counts) << what;
                EXPECT_EQ(o.Id, back.Id) << what;
                EXPECT_EQ(o.Comment, back.Comment) << what;
                // SpecUtils writes a time without an offset back as UTC ("Z");
                // the clock time stays.
                const QString clock = QStringLiteral("yyyy-MM-dd hh:mm:ss");
                EXPECT_EQ(o.Start.toString(clock), back.Start.toString(clock)) << what;
                EXPECT_EQ(o.LiveTenths, back.LiveTenths) << what;
                EXPECT_EQ(o.RealTenths, back.RealTenths) << what;
                EXPECT_EQ(o.Calibrated, back.Calibrated) << what;
                // SpecUtils writes six digits in SPE, nine in N42.
                EXPECT_NEAR(o.Gain, back.Gain, 1e-6) << what;
                EXPECT_NEAR(o.Offset, back.Offset, 1e-5) << what;
                EXPECT_TRUE(back.HigherTerms.empty()) << what;
                // And so the header the window takes.
                EXPECT_EQ(original->File.Header.SampleId(), input->File.Header.SampleId()) << what;
                EXPECT_EQ(original->File.Header.DataComment(), input->File.Header.DataComment()) << what;
                EXPECT_EQ(o.Calibrated, HeaderCalibrated(input->File.Header)) << what;
            }
        }
}

#pragma once

#include "cli/cli_commands.h"
#include "files/dat_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fstream>
#include <tuple>
#include <sstream>
#include <string>

// What one in-process run of the tool returned and printed.
struct CliRun {
    int Code = -1;
    std::string Out, Err;
};

inline CliRun RunTool(const QStringList& arguments)
{
    std::ostringstream out, err;
    CliRun r;
    r.Code = RunCli(arguments, out, err);
    r.Out = out.str();
    r.Err = err.str();
    return r;
}

// The simulated sample scene measured for `preset` seconds into `path`.
inline CliRun SimulateSample(const QString& path, const char* preset)
{
    return RunTool({QStringLiteral("simulate"), QStringLiteral("--scene"), QStringLiteral("sample"),
                    QStringLiteral("--preset"), QLatin1String(preset), QStringLiteral("-o"), path});
}

// A small spectrum file as the program writes them: 512 channels, a ramp
// of counts, times, a date, the two labels, ROI 1 set and, optionally, an
// energy calibration.
inline SpectrumHeader SmallHeader(bool calibrated)
{
    SpectrumHeader h;
    h.StampMakerName();
    h.SetHeaderChannels(512);
    h.SetCalibMarker(calibrated ? 0.0f : 1.0f);
    h.SetHeaderGain(calibrated ? 0.7312f : 0.0f);
    h.SetHeaderOffset(calibrated ? -3.25f : 0.0f);
    h.SetAcqDate(2026, 3, 7);
    h.SetAcqTime(9, 5, 41);
    h.SetHeaderPreset(6000);
    h.SetHeaderLive(5987);
    h.SetHeaderReal(6000);
    h.SetDataComment(QStringLiteral("rice, 1 kg"));
    h.SetSampleId(QStringLiteral("S-0042"));
    h.SetRoiLow(1, 272);
    h.SetRoiHigh(1, 354);
    return h;
}

inline Spectrum RampCounts(int channels)
{
    Spectrum s{};
    for (int c = 0; c < channels; ++c)
        s[size_t(c)] = (c * 37) % 1000;
    return s;
}

inline bool WriteSmallDat(const QString& path, bool calibrated = false)
{
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
    return WriteDatFile(out, SmallHeader(calibrated), RampCounts(512), 512) && bool(out.flush());
}

inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The scenes measured for an hour by the tool itself: a contaminated
// sample, a background, and the background measured again as a blank
// sample.
class MeasuredScenes : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        for (auto [scene, name, seed] : {std::tuple{"sample", "sample.dat", "11"},
                                         std::tuple{"background", "background.dat", "12"},
                                         std::tuple{"background", "blank.dat", "13"}}) {
            const CliRun r = RunTool({QStringLiteral("simulate"), QStringLiteral("--scene"), QLatin1String(scene),
                                      QStringLiteral("--preset"), QStringLiteral("3600"), QStringLiteral("--seed"),
                                      QLatin1String(seed), QStringLiteral("-o"), Path(name)});
            ASSERT_EQ(0, r.Code) << r.Err;
        }
    }
    static void TearDownTestSuite() { delete dir; }
    static QString Path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }
    static inline QTemporaryDir* dir = nullptr;
};

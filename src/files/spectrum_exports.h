#pragma once

#include "state/acquisition_state.h"
#include "state/program_version.h"  // the N42 export names the version

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <vector>

// Spectra written for other gamma-spectrometry programs: the ASCII SPE
// format, N42 XML and a plain CSV table, as UTF-8 text. Each format also has
// a reader that takes back what the writer wrote (counts, times, date,
// labels, calibration) and what other programs commonly write.

struct ExportedSpectrum {
    QString Id;             // the sample identification, else the data comment
    QString Comment;        // the data comment, when Id holds the sample identification
    bool Background = false;  // measured as a background, not a sample (N42 keeps it)
    QDateTime Start;        // invalid when the header holds no date
    std::int32_t LiveTenths = 0;  // 0.1 s
    std::int32_t RealTenths = 0;  // 0.1 s
    bool Calibrated = false;
    float Gain = 0, Offset = 0;   // energy = channel x gain + offset
    // Terms of other programs' calibrations beyond the line: the factors of
    // channel^2, channel^3, ... The .dat header and the window keep the line
    // only; the exports carry these on.
    std::vector<float> HigherTerms;
    std::vector<std::int32_t> Counts;

    // The energy of a channel, in single precision as the program computes
    // it; higher terms are added in double precision.
    float Energy(int channel) const;
};

// A spectrum as a .dat header and its counts describe it. `channels` is
// clamped to 0 .. MaxChannels.
ExportedSpectrum ExportFromHeader(const SpectrumHeader& header, const Spectrum& counts, int channels);
// The spectrum the window shows, with the times and calibration in force;
// marked as a background when it is the one "BG File" read into Mem2.
ExportedSpectrum ExportFromShown(const AcquisitionState& state);
// The spectrum shown is the background "BG File" read and remembered: Mem2,
// under the remembered file's name, as it was read.
bool ShownIsRememberedBackground(const AcquisitionState& state);

// What the exports change in the labels: as single lines of text they write
// control characters (line breaks, tabs) as spaces. One description each.
QStringList ExportLabelChanges(const SpectrumHeader& header);
QStringList ExportLabelChanges(const ExportedSpectrum& spectrum);

enum class ExportFormat { Spe, N42, Csv };
// "spe", "n42" or "csv", in any case.
std::optional<ExportFormat> ExportFormatNamed(const QString& name);

// What an export of the spectrum lacks that common readers of the format
// require, in words: an SPE without "$DATE_MEA:" is refused by some.
// (N42 without a start time is not written at all.)
QStringList ExportLacks(ExportFormat format, const ExportedSpectrum& spectrum);

// What N42 writes and reads: the remark of a calibration that is none (as
// SpecUtils words it), and the start of a spectrum's remark naming it.
inline constexpr const char* N42NoCalibrationRemark = "Energy calibration not available.";
inline constexpr const char* N42TitlePrefix = "Title: ";

bool WriteSpe(std::ostream& out, const ExportedSpectrum& spectrum);
bool WriteN42(std::ostream& out, const ExportedSpectrum& spectrum);
bool WriteCsv(std::ostream& out, const ExportedSpectrum& spectrum);
bool WriteExport(std::ostream& out, ExportFormat format, const ExportedSpectrum& spectrum);

// Saves through a temporary file, so a failure leaves any old file intact.
bool SaveExport(const QString& path, ExportFormat format, const ExportedSpectrum& spectrum);

// "E&xport...": the shown spectrum in the format its path's suffix names
// (.spe, .n42, .csv). Says "File Write Error !" in Edit1 when the format
// is unknown, the path too long, or the file could not be written; the
// spectrum's own file name stays. After a written export Edit1 tells what
// the export changed in the labels, if anything.
bool ExportShownSpectrum(AcquisitionState& state, const QString& path);

// Readers of what the writers produce and of what other programs write in
// the same formats (export_readers.cpp). nullopt for anything they cannot
// read exactly, with the reason in `error` when given. Never more than
// MaxChannels counts. A calibration the file gives as none (all zeros, a
// channel-number unit, the line SpecUtils puts in for a spectrum that has
// none) is read as none.
std::optional<ExportedSpectrum> ReadSpe(std::istream& in, QString* error = nullptr);
std::optional<ExportedSpectrum> ReadN42(std::istream& in, QString* error = nullptr);
std::optional<ExportedSpectrum> ReadCsv(std::istream& in, QString* error = nullptr);

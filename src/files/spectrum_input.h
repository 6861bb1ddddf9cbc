#pragma once

#include "files/dat_file.h"
#include "files/spectrum_exports.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <iosfwd>
#include <memory>

// A spectrum file of any format the program reads: its own binary .dat
// and the SPE, N42 and CSV text of the exports, whoever wrote them. The
// format is recognised by the content, never by the name alone.

enum class SpectrumFileFormat { Dat, Spe, N42, Csv, OtherText };

// The format the first bytes of a file show. Text (no zero byte in the
// first 1024 bytes, which every .dat header has) is SPE when it starts with
// a "$KEY:" line, N42 when its root element is RadInstrumentData, CSV when
// its first line names a Counts column; anything else with zero bytes is
// taken as .dat, whose own checks then judge it.
SpectrumFileFormat SniffSpectrumFormat(const QByteArray& start);

// "dat", "SPE", "N42", "CSV", "text".
QString FormatName(SpectrumFileFormat format);

// SPE and N42 carry live and real time; CSV holds channels and counts only.
bool FormatHasTimes(SpectrumFileFormat format);

struct SpectrumInput {
    SpectrumFileFormat Format = SpectrumFileFormat::Dat;
    // The header and counts as the state takes them. An export becomes a
    // header with its channels, times, date, calibration and labels; a
    // refused export leaves it incomplete, so it is not Accepted().
    DatReadResult File;
    // The spectrum with everything the file holds: the labels whole, the
    // date with its offset. For .dat, what its header describes.
    ExportedSpectrum Spectrum;
    // Why an export (or unknown text) was refused; empty for a .dat file,
    // whose refusal File describes.
    QString Error;
    // What the header of the state had to cut or replace in the labels.
    QStringList LabelChanges;
    // What was read otherwise than the file says: a .dat calibration that
    // is no number, taken as none.
    QStringList Notes;
};

// What the .dat header, and so the window, cannot keep of the spectrum's
// calibration: its terms beyond the line, in words; empty when it has none.
QString CalibrationLeftOut(const ExportedSpectrum& spectrum);

// Reads a whole file from the stream, whatever its format. Never holds more
// than MaxChannels counts.
std::unique_ptr<SpectrumInput> ReadSpectrumInput(std::istream& in);

// The .dat header an exported spectrum becomes: channels, times, date (as
// local time), calibration and the two labels, which the header holds as
// 8-bit text of 31 characters; what that cuts or replaces is added to
// `changes`. No preset and no ROI limits: the exports hold none; of the
// calibration the line only (CalibrationLeftOut).
SpectrumHeader HeaderFromExport(const ExportedSpectrum& spectrum, QStringList* changes = nullptr);

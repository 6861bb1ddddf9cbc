/*
 * Runs the tolvane-cli commands. It dispatches on the first argument and implements info, dump,
 * activity and convert here, along with helpers the activity and tracked (gain-following) paths
 * share. Each command parses its options with ParseCommand and refuses over-long paths and
 * unusable outputs. It reads spectra through ReadInput, which takes only regular files, detects
 * the format from content and checks the header and channel count. Only then does it print text,
 * JSON or CSV. For activity, every input is read and checked first; then the background is read
 * once, each sample is worked out (optionally with a profile and gain stabilisation), recorded in
 * the results register and finally printed. RunCli wraps everything with a flush of standard
 * output, so output that never arrived makes the exit code a failure.
 */
#include "cli/cli_commands.h"
#include "cli/cli_qc.h"

#include "activity/activity_chain.h"
#include "analysis/gain_tracker.h"
#include "activity/screening_file.h"
#include "activity/profile_file.h"
#include "cli/cli_calibrate.h"
#include "cli/cli_arguments.h"
#include "cli/cli_measure.h"
#include "cli/cli_monitor.h"
#include "cli/cli_results.h"
#include "display/spectrum_memories.h"
#include "files/atomic_save.h"
#include "files/dat_file.h"
#include "files/regular_files.h"
#include "files/spectrum_exports.h"
#include "files/spectrum_files.h"
#include "files/spectrum_input.h"
#include "files/text_dump.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <tuple>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <sstream>
#include <memory>
#include <ostream>

namespace {

// General usage text, written to standard output for help/-h/--help and passed to UsageError when
// no command or an unknown command is given.
const char* const ToolUsage =
    "usage: tolvane-cli <command> [options]\n"
    "\n"
    "commands:\n"
    "  info FILE [--json]                 the header's fields and the total counts\n"
    "  dump FILE [-o OUT.txt]             the text dump \"&AsciiWrite\" writes\n"
    "  activity --background BG SAMPLE [SAMPLE2 ...] [--json|--csv] [--results WHERE]\n"
    "           [--profile P --mass KG [--decay-to DATE]]\n"
    "                                     activity in Bq/Kg with detection limits,\n"
    "                                     each result kept in the results register\n"
    "  calibrate --background BG --reference FILE:NUCLIDE=ACTIVITY@DATE[+-U] ...\n"
    "            --mass KG --name NAME -o PROFILE\n"
    "                                     a calibration profile from reference sources\n"
    "  results list [--since DATE] [--until DATE] [--sample-id ID] [--above NUCLIDE=BQKG]\n"
    "               [--json|--csv]        the results kept, newest first\n"
    "  results show ID                    one result, whole\n"
    "  results verify ID                  are its spectrum files still the same?\n"
    "  qc add FILE | qc list | qc chart --quantity centroid|fwhm|rate -o CHART\n"
    "                                     control charts of the Cs-137 check source\n"
    "  convert FILE --to spe|n42|csv [--class sample|background] -o OUT\n"
    "                                     the spectrum for other programs\n"
    "  simulate --scene SCENE --preset SECONDS [--channels N] [--seed S]\n"
    "           [--efficiency E] [--sample-mass KG] -o FILE.dat\n"
    "  acquire [--simulate[=SCENE]|--port PATH] --preset SECONDS [--channels N]\n"
    "          [--comment TEXT] [--sample-id TEXT] [--latency-timer MS] -o FILE.dat\n"
    "  monitor [--simulate[=SCENE]|--port PATH] --background BG --interval SECONDS --out DIR\n"
    "          [--limit NUCLIDE=BQKG]... [--alarm-command CMD] [--json]\n"
    "          [--profile P --mass KG] [--latency-timer MS]\n"
    "                                     count in intervals, compare with limits,\n"
    "                                     raise alarms, until stopped\n"
    "\n"
    "FILE, BG and SAMPLE are spectrum files: .dat, or SPE, N42 or CSV text\n"
    "(told by their content). `tolvane-cli COMMAND --help` describes one\n"
    "command, `tolvane-cli --version` prints the version. Exit code 0 on\n"
    "success, 1 for bad input or a failed device, 2 for wrong usage.\n";

// Each command's usage text is handed both to ParseCommand (for --help) and to that command's
// UsageError calls.
const char* const InfoUsage =
    "usage: tolvane-cli info FILE [--json] [--check-source]\n"
    "Prints the format, channels, preset, live and real time (s), calibration,\n"
    "acquisition date, data comment, sample ID, the ROI limits and the total\n"
    "counts. FILE is a .dat file or an SPE, N42 or CSV export; what its format\n"
    "does not hold shows as \"none\".\n"
    "It also watches the K-40 peak (1460.8 keV; with --check-source Cs-137's at\n"
    "661.7 keV too): centroid and FWHM in channels and the net rate per second\n"
    "of real time, with their standard uncertainties, from a Gaussian fitted on\n"
    "a straight continuum, and the centroid's shift from the built-in place.\n";
const char* const DumpUsage =
    "usage: tolvane-cli dump FILE [-o OUT.txt]\n"
    "Writes the text dump of the file, as \"&AsciiWrite\" writes it after\n"
    "reading the file, to OUT.txt or to standard output.\n";
// The activity usage lists every option that Activity's ParseCommand table accepts; an option
// added there should be described here as well.
const char* const ActivityUsage =
    "usage: tolvane-cli activity --background BG SAMPLE [SAMPLE2 ...] [--json|--csv]\n"
    "                            [--stabilise [--gain-fraction PERCENT] [--gain-bound PERCENT] [--force]]\n"
    "                            [--results none|postgresql://host/dbname|FILE]\n"
    "                            [--screening SET [--screening-file FILE]]\n"
    "                            [--profile P --mass KG [--decay-to DATE]]\n"
    "Runs the activity calculation of \"  Bq. Calic\" for each sample against\n"
    "the background and prints Cs-All, Cs-134, Cs-137 and K-40 in Bq/Kg.\n"
    "--json and --csv add the decision threshold and the detection limit\n"
    "(alpha = beta = 0.05); the text marks rows below their detection limit.\n"
    "The spectra are .dat files or SPE or N42 exports (CSV holds no times).\n"
    "Each sample's result is recorded in the results register: --results, else\n"
    "TOLVANE_RESULTS, else ~/.local/share/tolvane/results.sqlite. A result the\n"
    "register cannot take waits in a spool and is told on stderr; the exit code\n"
    "stays that of the calculation.\n"
    "--screening judges each result by a rule set: food-jp-general (Cs-All,\n"
    "limit 100, screening level 50, lower limit 25 Bq/Kg), milk-infant-jp\n"
    "(50/25/12.5), water-jp (10/5/2.5), or one of the user's sets in\n"
    "~/.config/tolvane/screening.json or --screening-file. The verdict: \"below\n"
    "the screening level\", \"at or above the screening level: confirm with a\n"
    "germanium detector\" or \"not decided: ... count longer\".\n"
    "--profile P and --mass KG work the activities out with the calibration profile P\n"
    "(made by tolvane-cli calibrate) for a sample of KG kilograms in place of the\n"
    "built-in factors; each uncertainty is then the combined standard uncertainty,\n"
    "the profile's included. --decay-to DATE (YYYY-MM-DD or an ISO date and time,\n"
    "UTC) decays the activities back to that date (the sampling date) from the\n"
    "sample's acquisition date. The profile is named with each result.\n"
    "--stabilise holds each spectrum on the calibration's gain: where its K-40\n"
    "centroid (1460.8 keV) is off by more than --gain-fraction PERCENT (default\n"
    "0.5) the spectrum is re-binned to the reference gain before the windows are\n"
    "summed; the shift and the factor are shown and recorded. A shift beyond\n"
    "--gain-bound PERCENT (default 5) refuses the sample unless --force.\n";
const char* const ConvertUsage =
    "usage: tolvane-cli convert FILE --to spe|n42|csv [--class sample|background] -o OUT\n"
    "Writes the spectrum as ASCII SPE, N42 XML or CSV, in UTF-8. --class\n"
    "background marks an N42 measurement as a background (N42 keeps the class\n"
    "of a file read; otherwise a sample).\n";

// Converts through the locale's 8-bit encoding before writing; the JSON branches write
// QJsonDocument::toJson output directly instead, which is UTF-8.
void Print(std::ostream& out, const QString& text) { out << text.toLocal8Bit().constData(); }

// Counts accepts any readable format; Times additionally requires FormatHasTimes, which ReadInput
// checks last.
enum class Needs { Counts, Times };

// Reads a spectrum file whole, whatever its format (.dat, SPE, N42, CSV,
// told by its content); on failure says why. With Needs::Times a format
// without live and real time is refused too. Only a regular file is read:
// a FIFO or a device is refused before it could hold the tool up.
// `origin`, when asked, names the file and the bytes read.
std::unique_ptr<SpectrumInput> ReadInput(const QString& path, QString* error, Needs needs = Needs::Counts,
                                         SpectrumOrigin* origin = nullptr)
{
    // Receives ReadRegularFile's reason when the path is missing, unreadable or not a regular
    // file.
    QString why;
    // The file is read into memory once, and the same bytes feed both the SHA-256 and the parser,
    // so the recorded hash is of exactly what was parsed.
    const std::optional<std::string> bytes = ReadRegularFile(path, &why);
    if (!bytes) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return nullptr;
    }
    // The origin is worked out only when a pointer is given; fromRawData wraps the bytes without
    // copying, which holds because `bytes` outlives the hash call.
    if (origin)
        *origin = {QFileInfo(path).absoluteFilePath(),
                   Sha256Hex(QByteArray::fromRawData(bytes->data(), qsizetype(bytes->size())))};
    // The parser reads from an in-memory stream, so the file on disk is not touched again after
    // the single read.
    std::istringstream in(*bytes);
    auto input = ReadSpectrumInput(in);
    // The parser's own error takes precedence over every later check, each message prefixed with
    // the path.
    if (!input->Error.isEmpty()) {
        *error = QStringLiteral("%1: %2").arg(path, input->Error);
        return nullptr;
    }
    const DatReadResult* file = &input->File;
    // An incomplete header means the content was not recognised as a spectrum, so it is refused
    // before any channel check.
    if (!file->HeaderComplete) {
        *error = QStringLiteral("%1: not a spectrum file (the header is incomplete)").arg(path);
        return nullptr;
    }
    // Two causes are told apart. More channels than MaxChannels is reported first; otherwise the
    // header's announced count disagrees with the data, e.g. a header of 1024 with 1000 channels
    // read gives "announces 1024 channels, the file holds 1000".
    if (!file->Accepted()) {
        const int announced = file->Header.HeaderChannels();
        if (file->ChannelsRead > MaxChannels)
            *error = QStringLiteral("%1: %2 channels, more than the program holds (%3)")
                         .arg(path)
                         .arg(file->ChannelsRead)
                         .arg(MaxChannels);
        else
            *error = QStringLiteral("%1: the header announces %2 channels, the file holds %3")
                         .arg(path)
                         .arg(announced)
                         .arg(file->ChannelsRead);
        return nullptr;
    }
    // The times check comes last, so a CSV with a broken header reports the header rather than its
    // missing times.
    if (needs == Needs::Times && !FormatHasTimes(input->Format)) {
        *error = QStringLiteral("%1: a %2 table holds no live and real time, which the activity calculation needs")
                     .arg(path, FormatName(input->Format));
        return nullptr;
    }
    return input;
}

// Keeps only the DatReadResult, dropping the format, notes and exported view; in this file it
// serves ReadIntoState, which wants just success or the error text.
std::unique_ptr<DatReadResult> ReadChecked(const QString& path, QString* error, Needs needs = Needs::Counts)
{
    auto input = ReadInput(path, error, needs);
    return input ? std::make_unique<DatReadResult>(std::move(input->File)) : nullptr;
}

// What a file's reading or writing changed or lacks, one line each on `err`.
void TellAbout(std::ostream& err, const QString& path, const QStringList& changes)
{
    // One line per change, each as "tolvane-cli: PATH: CHANGE"; an empty list writes nothing.
    for (const QString& change : changes)
        err << "tolvane-cli: " << QStringLiteral("%1: %2").arg(path, change).toLocal8Bit().constData() << '\n';
}

// ReadInput, and what was read otherwise than the file says, on `err`.
std::unique_ptr<SpectrumInput> ReadAndTell(const QString& path, QString* error, std::ostream& err,
                                           Needs needs = Needs::Counts)
{
    // Notes are reported only when the read succeeded; on failure the caller reports `error`
    // instead.
    auto input = ReadInput(path, error, needs);
    if (input)
        TellAbout(err, path, input->Notes);
    return input;
}

// Header times are stored in tenths of a second; e.g. 36005 gives "3600.5".
QString SecondsText(std::int32_t tenths) { return QString::number(tenths / 10.0, 'f', 1); }

// An unfound peak yields only nuclide, found=false and the fit's problem text; a found one adds
// centroid, FWHM and shift (channels) and the net rate (per second), each with its uncertainty.
QJsonObject PeakJson(const WatchedPeak& p)
{
    if (!p.Fit.Found)
        return QJsonObject{{QStringLiteral("nuclide"), QString::fromStdString(p.Nuclide)},
                           {QStringLiteral("found"), false},
                           {QStringLiteral("problem"), QString::fromStdString(p.Fit.Problem)}};
    return QJsonObject{{QStringLiteral("nuclide"), QString::fromStdString(p.Nuclide)},
                       {QStringLiteral("found"), true},
                       {QStringLiteral("centroid_ch"), p.Fit.Centroid},
                       {QStringLiteral("centroid_u_ch"), p.Fit.CentroidU},
                       {QStringLiteral("reference_ch"), p.ExpectedCentroid},
                       {QStringLiteral("shift"), p.Shift},
                       {QStringLiteral("shift_u"), p.ShiftU},
                       {QStringLiteral("fwhm_ch"), p.Fit.Fwhm},
                       {QStringLiteral("fwhm_u_ch"), p.Fit.FwhmU},
                       {QStringLiteral("net_rate_cps"), p.Rate},
                       {QStringLiteral("net_rate_u_cps"), p.RateU}};
}

// The four flags are always present; the shift pair appears only when the check holds a Used
// shift.
QJsonObject GainJson(const GainCheck& c)
{
    QJsonObject o{{QStringLiteral("judged"), c.Found},
                  {QStringLiteral("rebinned"), c.Applied},
                  {QStringLiteral("factor"), c.Factor},
                  {QStringLiteral("beyond_bound"), c.BeyondBound}};
    if (c.Used) {
        o[QStringLiteral("shift")] = c.Used->Shift;
        o[QStringLiteral("shift_u")] = c.Used->ShiftU;
    }
    return o;
}

// Prints one file's header fields, totals and the watched peaks, as JSON or as text.
int Info(const QStringList& args, std::ostream& out, std::ostream& err)
{
    ParsedArguments a;
    if (const std::optional<int> end =
            ParseCommand(args, {{"--json", false}, {"--check-source", false}}, InfoUsage, a, out, err))
        return *end;
    QString error;
    // Exactly one file; zero or several positionals are a usage error.
    if (a.Positional.size() != 1)
        return UsageError(err, QStringLiteral("info takes one file"), InfoUsage);
    // Paths are checked before anything is read.
    if (const std::optional<int> end = RefuseLongPaths(err, a.Positional))
        return *end;
    // Needs::Counts, so a CSV without times is still described (its times show as none).
    const auto input = ReadAndTell(a.Positional[0], &error, err);
    if (!input)
        return Failure(err, error);
    // A .dat header says everything; an export says what its format keeps
    // (no preset, no ROI limits; CSV no times either), with its labels whole.
    const bool dat = input->Format == SpectrumFileFormat::Dat;
    const bool times = FormatHasTimes(input->Format);
    const SpectrumHeader& h = input->File.Header;
    const ExportedSpectrum& e = input->Spectrum;
    const QString comment = dat ? h.DataComment() : e.Comment;
    const QString sampleId = dat ? h.SampleId() : e.Id;
    // Channel count is that of the exported view. The copy below is clamped to MaxChannels, so it
    // never runs past the fixed Spectrum.
    const int channels = int(e.Counts.size());
    // Summed in 64 bits: e.g. 4096 channels of 1,000,000 counts each give 4.096e9, beyond the
    // int32 range.
    qint64 total = 0;
    for (std::int32_t c : e.Counts)
        total += c;
    // A date with an offset is shown in its own clock time, with the offset.
    QString date = e.Start.isValid() ? e.Start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
    // Local-time dates carry no suffix; UTC or fixed-offset dates get the zone abbreviation
    // appended.
    if (e.Start.isValid() && e.Start.timeSpec() != Qt::LocalTime)
        date += QLatin1Char(' ') + e.Start.timeZoneAbbreviation();
    // The spectrum is zero-filled by make_unique, so channels past the file's count stay zero.
    const auto counts = std::make_unique<Spectrum>();
    std::copy_n(e.Counts.begin(), std::min<std::size_t>(e.Counts.size(), MaxChannels), counts->begin());
    // Without times the real time passed is 0; the peak rates are then worked out from that value.
    const PeakWatch peaks = WatchPeaks(*counts, std::min(channels, MaxChannels), times ? e.RealTenths / 10.0 : 0,
                                       a.Has(QStringLiteral("--check-source")));

    // The JSON branch returns on its own; the text branch below runs only without --json.
    if (a.Has(QStringLiteral("--json"))) {
        QJsonObject o;
        o[QStringLiteral("file")] = a.Positional[0];
        o[QStringLiteral("format")] = FormatName(input->Format);
        o[QStringLiteral("channels")] = channels;
        // Fields a format lacks are written as null instead of being omitted, so a script sees the
        // same keys for every format (apart from measurement).
        o[QStringLiteral("preset_s")] = dat ? QJsonValue(h.HeaderPreset() / 10.0) : QJsonValue(QJsonValue::Null);
        o[QStringLiteral("live_time_s")] = times ? QJsonValue(e.LiveTenths / 10.0) : QJsonValue(QJsonValue::Null);
        o[QStringLiteral("real_time_s")] = times ? QJsonValue(e.RealTenths / 10.0) : QJsonValue(QJsonValue::Null);
        if (e.Calibrated) {
            // Gain and offset are floats in the file, widened to double for JSON.
            QJsonObject calibration{{QStringLiteral("gain"), double(e.Gain)},
                                    {QStringLiteral("offset"), double(e.Offset)}};
            // The factors of channel^2, channel^3, ... when the file has them.
            if (!e.HigherTerms.empty()) {
                QJsonArray terms;
                for (float term : e.HigherTerms)
                    terms.append(double(term));
                calibration[QStringLiteral("higher_terms")] = terms;
            }
            o[QStringLiteral("calibration")] = calibration;
        } else
            o[QStringLiteral("calibration")] = QJsonValue::Null;
        o[QStringLiteral("acquisition_date")] = e.Start.isValid() ? QJsonValue(date) : QJsonValue::Null;
        o[QStringLiteral("data_comment")] = comment;
        o[QStringLiteral("sample_id")] = sampleId;
        // Only exports carry a sample/background class; a .dat result has no measurement key.
        if (!dat)
            o[QStringLiteral("measurement")] = e.Background ? QStringLiteral("background") : QStringLiteral("sample");
        QJsonArray rois;
        // The `dat` term in the condition leaves the array empty for exports; for .dat every ROI
        // is listed, zero limits included, unlike the text output.
        for (int r = 0; r < RoiCount && dat; ++r)
            rois.append(QJsonObject{{QStringLiteral("roi"), r},
                                    {QStringLiteral("low"), h.RoiLow(r)},
                                    {QStringLiteral("high"), h.RoiHigh(r)}});
        o[QStringLiteral("rois")] = rois;
        o[QStringLiteral("total_counts")] = total;
        // K-40 is always reported; Cs-137 is added only when WatchPeaks filled it.
        QJsonArray watched{PeakJson(peaks.K40)};
        if (peaks.Cs137)
            watched.append(PeakJson(*peaks.Cs137));
        o[QStringLiteral("peaks")] = watched;
        out << QJsonDocument(o).toJson(QJsonDocument::Indented).constData();
        return cli_exit::Ok;
    }
    // Text output is built whole in `t` and printed once at the end.
    QString t;
    const QString none = QStringLiteral("none");
    t += QStringLiteral("file: %1\n").arg(a.Positional[0]);
    t += QStringLiteral("format: %1\n").arg(FormatName(input->Format));
    t += QStringLiteral("channels: %1\n").arg(channels);
    t += QStringLiteral("preset: %1\n").arg(dat ? SecondsText(h.HeaderPreset()) + QStringLiteral(" s") : none);
    t += QStringLiteral("live time: %1\n").arg(times ? SecondsText(e.LiveTenths) + QStringLiteral(" s") : none);
    t += QStringLiteral("real time: %1\n").arg(times ? SecondsText(e.RealTenths) + QStringLiteral(" s") : none);
    QString calibration = QStringLiteral("none");
    if (e.Calibrated) {
        // Nine significant digits keep a float calibration factor without visible rounding.
        calibration = QStringLiteral("energy = channel x %1 + %2")
                          .arg(double(e.Gain), 0, 'g', 9)
                          .arg(double(e.Offset), 0, 'g', 9);
        // The first higher term is the channel^2 factor, so k=0 prints as "channel^2".
        for (size_t k = 0; k < e.HigherTerms.size(); ++k)
            calibration += QStringLiteral(" + channel^%1 x %2").arg(k + 2).arg(double(e.HigherTerms[k]), 0, 'g', 9);
    }
    t += QStringLiteral("calibration: %1\n").arg(calibration);
    t += QStringLiteral("acquisition date: %1\n").arg(e.Start.isValid() ? date : QStringLiteral("none"));
    t += QStringLiteral("data comment: %1\n").arg(comment);
    t += QStringLiteral("sample id: %1\n").arg(sampleId);
    if (!dat)
        t += QStringLiteral("measurement: %1\n").arg(e.Background ? QStringLiteral("background") : QStringLiteral("sample"));
    // Unlike JSON, the text skips ROIs whose limits are both zero.
    for (int r = 0; r < RoiCount && dat; ++r)
        if (h.RoiLow(r) != 0 || h.RoiHigh(r) != 0)
            t += QStringLiteral("roi %1: %2 - %3\n").arg(r).arg(h.RoiLow(r)).arg(h.RoiHigh(r));
    t += QStringLiteral("total counts: %1\n").arg(total);
    t += QStringLiteral("peak %1\n").arg(QString::fromStdString(PeakText(peaks.K40)));
    if (peaks.Cs137)
        t += QStringLiteral("peak %1\n").arg(QString::fromStdString(PeakText(*peaks.Cs137)));
    // The text path returns Ok regardless of how the stream behaved; a failed write is caught by
    // RunCli's flush.
    Print(out, t);
    return cli_exit::Ok;
}

// "&Read" of a file into the state, then the window's message on failure.
bool ReadIntoState(AcquisitionState& state, const QString& path, SpectrumSource into, QString* error)
{
    // The state takes the file exactly as the window does; a refusal is
    // then explained by the checked read.
    if (ReadSpectrumFile(state, path, into) == ReadOutcome::Accepted)
        return true;
    // The checked read runs only to explain the refusal. If it fails, it has already set `error`.
    // If it passes, the file itself is sound, and the refusal came from the state, whose message
    // is in Readouts.Edit1.
    if (ReadChecked(path, error))
        *error = QStringLiteral("%1: %2").arg(path, state.Readouts.Edit1);
    return false;
}

// Writes the text dump of one spectrum, built from the acquisition state just as the window would
// build it.
int Dump(const QStringList& args, std::ostream& out, std::ostream& err)
{
    ParsedArguments a;
    if (const std::optional<int> end = ParseCommand(args, {{"-o", true}}, DumpUsage, a, out, err))
        return *end;
    QString error;
    if (a.Positional.size() != 1)
        return UsageError(err, QStringLiteral("dump takes one file"), DumpUsage);
    // The -o target is length-checked together with the input.
    if (const std::optional<int> end = RefuseLongPaths(err, QStringList(a.Positional) << a.Value(QStringLiteral("-o"))))
        return *end;
    // The output target is screened before any reading starts.
    if (const std::optional<int> end = RefuseOutput(err, a.Value(QStringLiteral("-o"))))
        return *end;
    // The dump shows the labels as the state's header holds them.
    const auto input = ReadAndTell(a.Positional[0], &error, err);
    if (!input)
        return Failure(err, error);
    // Label changes and any calibration the dump cannot carry are told before the state read,
    // against the input path.
    TellAbout(err, a.Positional[0], input->LabelChanges);
    if (const QString leftOut = CalibrationLeftOut(input->Spectrum); !leftOut.isEmpty())
        TellAbout(err, a.Positional[0], {leftOut});
    // A fresh state per run; the file is loaded into its first memory slot.
    const auto state = std::make_unique<AcquisitionState>();
    if (!ReadIntoState(*state, a.Positional[0], SpectrumSource::Mem1, &error))
        return Failure(err, error);
    // With -o the dump goes to the file, and a failure is explained by the state's message.
    if (a.Has(QStringLiteral("-o"))) {
        const QString target = a.Value(QStringLiteral("-o"));
        if (!SaveTextDump(*state, target))
            return Failure(err, QStringLiteral("%1: %2").arg(target, state->Readouts.Edit1));
        return cli_exit::Ok;
    }
    // On standard output the dump names the file it was made from.
    QFileInfo source(a.Positional[0]);
    // The shown name is set only for standard output, where the dump's header takes the input's
    // base name with .txt, e.g. run7.dat gives run7.txt.
    state->ShownName = source.completeBaseName() + QStringLiteral(".txt");
    // A stream that fails is told once, after the command (RunCli).
    if (!WriteTextDump(out, ShownTextDump(*state)) && out)
        return Failure(err, QStringLiteral("%1: no dump could be made").arg(a.Positional[0]));
    return cli_exit::Ok;
}

}  // namespace

// Reads every sample and the background, with times required, before any calculation starts.
// Unreadable files are reported first in argument order, then any file not of ActivityChannels
// channels, then a background with no positive real time. nullopt means the run may proceed, with
// the background's real time in tenths optionally passed back.
std::optional<int> CheckActivityInputs(const QStringList& samples, const QString& background, std::ostream& err,
                                       std::int32_t* backgroundRealTenths)
{
    QString error;
    // The background is appended last, e.g. samples A, B and background BG give [A, B, BG], which
    // the loop below relies on.
    const QStringList inputs = QStringList(samples) << background;
    if (const std::optional<int> end = RefuseLongPaths(err, inputs))
        return *end;
    // Channel counts stored in input order, parallel to `inputs`, for the second pass.
    std::vector<int> channels;
    std::int32_t backgroundReal = 0;
    for (const QString& path : inputs) {
        const auto input = ReadAndTell(path, &error, err, Needs::Times);
        if (!input)
            return Failure(err, error);
        const DatReadResult* file = &input->File;
        channels.push_back(file->Header.HeaderChannels());
        backgroundReal = file->Header.HeaderReal();  // the background is read last
    }
    // Files that cannot be read at all are reported first; then what the
    // calculation would refuse, against the file at fault.
    for (qsizetype i = 0; i < inputs.size(); ++i)
        if (channels[size_t(i)] != ActivityChannels)
            return Failure(err, QStringLiteral("%1: %2 channels; the activity calculation needs spectra of %3 channels")
                                    .arg(inputs[i])
                                    .arg(channels[size_t(i)])
                                    .arg(ActivityChannels));
    // A zero or negative real time would make the background impossible to scale to the sample.
    if (backgroundReal <= 0)
        return Failure(err, QStringLiteral("%1: the background has no real time to scale it by").arg(background));
    // The output pointer is optional and written only when every check has passed.
    if (backgroundRealTenths)
        *backgroundRealTenths = backgroundReal;
    return std::nullopt;
}

// Reads a spectrum that must carry times and keeps its origin (absolute path and hash) with it.
std::unique_ptr<ActivityFile> ReadActivityFile(const QString& path, QString* error)
{
    auto file = std::make_unique<ActivityFile>();
    // The origin is written straight into the new ActivityFile before the read result is moved in.
    auto input = ReadInput(path, error, Needs::Times, &file->Origin);
    if (!input)
        return nullptr;
    file->File = std::move(input->File);
    return file;
}

// Works out one sample against an already-read background. Stabilisation goes through
// WorkOutStabilised; otherwise WorkOutActivity is used, with or without the profile. A refusal or
// a missing table becomes a message in `error` and nullopt. On success the result holds the read
// sample, the workings, the gain data and a K-40 peak.
std::optional<SampleActivity> WorkOutSample(const QString& sample, const ActivityFile& background, QString* error,
                                            const ProfileChoice* profile, BackgroundScaling scaling,
                                            const GainStabilisation* stabilise,
                                            const std::optional<GainShift>& sampleShift)
{
    // The sample is read again here even after CheckActivityInputs, so the origin hash matches the
    // bytes actually used.
    std::unique_ptr<ActivityFile> read = ReadActivityFile(sample, error);
    if (!read)
        return std::nullopt;
    const DatReadResult& b = background.File;
    const SpectrumRead s{read->File.Counts, read->File.Header}, bg{b.Counts, b.Header};
    std::optional<GainStabilised> gain;
    ActivityOutcome outcome;
    // Only the stabilised route fills `gain`; the plain route calls WorkOutActivity with the
    // profile, or with 0 when there is none.
    if (stabilise) {
        StabilisedOutcome held = WorkOutStabilised(s, bg, *stabilise, profile, scaling, sampleShift);
        outcome = std::move(held.Outcome);
        gain = held.Gain;
    } else {
        outcome = profile ? WorkOutActivity(s, bg, *profile, scaling) : WorkOutActivity(s, bg, 0, scaling);
    }
    // With no workings the outcome carries a refusal, and each kind is turned into a message
    // prefixed with the sample path.
    if (!outcome.Workings) {
        if (outcome.Refusal == ActivityRefusal::GainBeyondBound) {
            // The sample is checked first, so when both are beyond the bound the message names the
            // sample. E.g. Shift 0.062 prints "+6.20 %" and Bound 0.05 prints "5".
            const bool sampleOff = gain->Sample.BeyondBound;
            const GainCheck& c = sampleOff ? gain->Sample : gain->Background;
            *error = QStringLiteral("%1: the %2's gain is off by %3 %, beyond the bound of %4 %; --force works it out "
                                    "anyway")
                         .arg(sample, sampleOff ? QStringLiteral("sample") : QStringLiteral("background"),
                              QString::asprintf("%+.2f", 100 * c.Used->Shift),
                              QString::number(100 * stabilise->Bound, 'g', 4));
        } else {
            *error = QStringLiteral("%1: %2").arg(sample, QString::fromLatin1(ActivityRefusalMessage(outcome.Refusal)));
        }
        return std::nullopt;
    }
    // Workings without a table mean no real time to turn counts into activity.
    if (!outcome.Workings->Table) {
        *error = QStringLiteral("%1: no real time, so no activity").arg(sample);
        return std::nullopt;
    }
    // K40 is left empty in the initialiser and filled just below.
    SampleActivity worked{std::move(read), std::move(outcome.Workings), {}, gain};
    const SpectrumHeader& h = worked.Sample->File.Header;
    // With stabilisation the K-40 fit from the sample's gain check is reused; otherwise the peak
    // is fitted afresh over the header's channels with real time in seconds.
    worked.K40 = gain ? gain->Sample.K40
                      : WatchPeak(worked.Sample->File.Counts, h.HeaderChannels(), h.HeaderReal() / 10.0, "K-40", K40KeV);
    return worked;
}

// Used for successive spectra of one station: the sample's K-40 goes to the tracker first, so the
// tracker advances even if the work-out later fails. The tracker's shift is then imposed as the
// sample shift, with bound refusals switched off.
std::optional<SampleActivity> WorkOutTracked(const QString& sample, const ActivityFile& background, QString* error,
                                             const ProfileChoice* profile, GainTracker& tracker,
                                             const GainStabilisation& settings)
{
    const std::unique_ptr<ActivityFile> read = ReadActivityFile(sample, error);
    if (!read)
        return std::nullopt;
    const SpectrumHeader& h = read->File.Header;
    const GainTrackStep step = tracker.Add(read->File.Counts, h.HeaderChannels(), h.HeaderReal() / 10.0);
    // A local copy of the settings, so the caller's Force is left unchanged.
    GainStabilisation held = settings;
    held.Force = true;
    // The station's own scaling: the background in real numbers.
    return WorkOutSample(sample, background, error, profile, BackgroundScaling::RealNumbers, &held,
                         GainShift{step.Shift, step.ShiftU});
}

// The K-40 peak line is always present; the stabilisation part is added only when the sample was
// worked out with gain stabilisation.
QString GainNote(const SampleActivity& worked)
{
    QString note = QStringLiteral("peak %1").arg(QString::fromStdString(PeakText(worked.K40)));
    if (worked.Gain)
        note += QStringLiteral("; stabilised: sample %1; background %2; %3")
                    .arg(QString::fromStdString(GainText(worked.Gain->Sample)),
                         QString::fromStdString(GainText(worked.Gain->Background)),
                         QString::fromStdString(GainFactorsText(*worked.Gain)));
    return note;
}

// Reads --stabilise and its options into `settings`, leaving it empty without --stabilise. Any
// gain option given without --stabilise is a usage error. A returned value is the exit code;
// nullopt means carry on.
std::optional<int> ChooseStabilisation(const ParsedArguments& a, std::optional<GainStabilisation>& settings,
                                       const char* usage, std::ostream& err)
{
    const bool asked = a.Has(QStringLiteral("--stabilise"));
    for (const char* option : {"--gain-fraction", "--gain-bound", "--force"})
        if (!asked && a.Has(QLatin1String(option)))
            return UsageError(err, QStringLiteral("%1 goes with --stabilise").arg(QLatin1String(option)), usage);
    if (!asked)
        return std::nullopt;
    GainStabilisation s;
    // Options are given in percent and stored as fractions, e.g. --gain-fraction 0.5 becomes
    // 0.005. Fraction must lie in 0–5 % and bound in 0.1–20 %.
    for (const auto& [option, to, low, high] : {std::tuple{"--gain-fraction", &s.Fraction, 0.0, 5.0},
                                               std::tuple{"--gain-bound", &s.Bound, 0.1, 20.0}}) {
        std::optional<double> percent;
        if (const auto end = ReadNumber(a, option, low, high, "percent", usage, err, percent))
            return *end;
        // An empty `percent` leaves the field at GainStabilisation's default.
        if (percent)
            *to = *percent / 100;
    }
    // The threshold for re-binning must sit below the refusal bound, e.g. --gain-fraction 5
    // --gain-bound 2 is refused; equal values are refused as well.
    if (s.Fraction >= s.Bound)
        return UsageError(err, QStringLiteral("--gain-fraction must be below --gain-bound"), usage);
    s.Force = a.Has(QStringLiteral("--force"));
    // `settings` is written only after every check has passed.
    settings = s;
    return std::nullopt;
}

// Builds the register record from both files' headers and origins and the workings. The note
// carries the profile first, then the peak and gain, joined by "; ".
ResultRecord RecordOfSample(const SampleActivity& worked, const ActivityFile& background)
{
    ResultRecord r = RecordOfCalculation(worked.Sample->File.Header, worked.Sample->Origin, background.File.Header,
                                         background.Origin, *worked.Workings);
    if (const auto& p = worked.Workings->Profile)
        r.Note = ProfileNote(*p);
    // The peak and the gain belong to the result: a figure worked out from
    // a re-binned spectrum says so, with the factor.
    r.Note = r.Note.isEmpty() ? GainNote(worked) : r.Note + QStringLiteral("; ") + GainNote(worked);
    return r;
}

namespace {

// The register's note: what the record holds already, then `more`.
void AddNote(ResultRecord& record, const QString& more)
{
    // Joins with "; " unless the note is empty, e.g. "peak …" plus "screening: …" gives "peak …;
    // screening: …".
    record.Note = record.Note.isEmpty() ? more : record.Note + QStringLiteral("; ") + more;
}

}  // namespace

// The rule set --screening names, from the built-in sets and the user's
// (--screening-file, else the user's own file when there is one); the exit
// code, told on `err`, when there is none of that name.
std::optional<int> ChooseScreeningRule(const ParsedArguments& a, std::optional<ScreeningRule>& rule, const char* usage,
                                       std::ostream& err)
{
    // A --screening-file without --screening is refused here rather than silently ignored.
    const bool fileGiven = a.Has(QStringLiteral("--screening-file"));
    if (!a.Has(QStringLiteral("--screening"))) {
        if (fileGiven)
            return UsageError(err, QStringLiteral("--screening-file goes with --screening"), usage);
        return std::nullopt;
    }
    QString error;
    // The user's rules come from the given file, else from the default path; the flag tells
    // LoadScreeningRules whether the path was given explicitly.
    const auto userRules =
        LoadScreeningRules(fileGiven ? a.Value(QStringLiteral("--screening-file")) : ScreeningRulesPath(), fileGiven,
                           &error);
    if (!userRules)
        return Failure(err, error);
    const QString name = a.Value(QStringLiteral("--screening"));
    rule = FindScreeningRule(name, *userRules);
    if (!rule) {
        // An unknown name lists every available set, built-in ones first and the user's after, to
        // help pick the right one.
        QStringList names;
        for (const auto* set : {&BuiltInScreeningRules(), &*userRules})
            for (const ScreeningRule& r : *set)
                names << r.Name;
        return UsageError(err, QStringLiteral("no screening rule set \"%1\" (there are: %2)").arg(name, names.join(
                                   QStringLiteral(", "))),
                          usage);
    }
    return std::nullopt;
}

namespace {

// Per-sample results kept until every sample has been worked out and recorded, then printed in one
// of three formats. Screening is set only with --screening, and Profile and Gain only when those
// were used.
struct SampleResult {
    QString File;
    ActivityTable Table;
    std::optional<ActivityLimits> Limits;
    std::optional<ScreeningJudgement> Screening;
    std::optional<ProfileApplied> Profile;
    WatchedPeak K40;
    std::optional<GainStabilised> Gain;
};

// The nuclide name comes from ActivityRowNames at the rule's row; a missing detection limit
// becomes JSON null.
QJsonObject ScreeningJson(const ScreeningRule& rule, const ScreeningJudgement& j)
{
    return QJsonObject{
        {QStringLiteral("set"), rule.Name},
        {QStringLiteral("nuclide"), QLatin1String(ActivityRowNames[size_t(rule.Row)])},
        {QStringLiteral("limit"), rule.Limit},
        {QStringLiteral("screening_level"), rule.ScreeningLevel},
        {QStringLiteral("lower_limit"), rule.LowerLimit},
        {QStringLiteral("activity"), j.Activity},
        {QStringLiteral("uncertainty"), j.Uncertainty},
        {QStringLiteral("detection_limit"), j.DetectionLimit ? QJsonValue(*j.DetectionLimit) : QJsonValue()},
        {QStringLiteral("verdict"), VerdictKey(j.Verdict)},
        {QStringLiteral("verdict_text"), VerdictText(j.Verdict)},
    };
}

// The label is left-aligned in six characters (a negative width in QString::arg). The marker is
// added only when limits exist and the activity is below the detection limit.
QString RowText(const ActivityRow& row, const std::optional<RowLimits>& limits)
{
    QString t = QStringLiteral("%1%2 Bq/Kg +/-%3 Bq/Kg")
                    .arg(QString::fromLatin1(row.Label), -6)
                    .arg(ActivityText(row.Activity), ActivityText(row.Uncertainty));
    if (limits && double(row.Activity) < limits->DetectionLimit)
        t += QStringLiteral("  < detection limit");
    return t + QLatin1Char('\n');
}

// One decimal, as the table shows its figures.
double Shown(double v) { return QString::asprintf("%.1f", v).toDouble(); }

// Works out each sample's activity against one background, records every result and prints all of
// them at the end as JSON, CSV or text. The exit code is Ok only when every result was recorded or
// spooled.
int Activity(const QStringList& args, std::ostream& out, std::ostream& err)
{
    ParsedArguments a;
    if (const std::optional<int> end =
            ParseCommand(args,
                         {{"--background", true},
                          {"--json", false},
                          {"--csv", false},
                          {"--results", true},
                          {"--screening", true},
                          {"--screening-file", true},
                          {"--profile", true},
                          {"--mass", true},
                          {"--decay-to", true},
                          {"--stabilise", false},
                          {"--gain-fraction", true},
                          {"--gain-bound", true},
                          {"--force", false}},
                         ActivityUsage, a, out, err))
        return *end;
    QString error;
    // Usage checks come before any option interpretation, so a missing background or sample is
    // reported plainly.
    if (!a.Has(QStringLiteral("--background")))
        return UsageError(err, QStringLiteral("activity needs --background BG"), ActivityUsage);
    if (a.Positional.isEmpty())
        return UsageError(err, QStringLiteral("activity needs at least one sample file"), ActivityUsage);
    if (a.Has(QStringLiteral("--json")) && a.Has(QStringLiteral("--csv")))
        return UsageError(err, QStringLiteral("--json and --csv exclude each other"), ActivityUsage);
    // Screening, profile, stabilisation and recorder are settled in that order, each able to end
    // the command before any spectrum is read.
    std::optional<ScreeningRule> screening;
    if (const std::optional<int> end = ChooseScreeningRule(a, screening, ActivityUsage, err))
        return *end;
    std::optional<ProfileChoice> profile;
    if (const std::optional<int> end = ChooseProfile(a, profile, ActivityUsage, err))
        return *end;
    std::optional<GainStabilisation> stabilise;
    if (const std::optional<int> end = ChooseStabilisation(a, stabilise, ActivityUsage, err))
        return *end;
    std::unique_ptr<ResultRecorder> recorder;
    if (const std::optional<int> end = MakeRecorder(a, recorder, ActivityUsage, err))
        return *end;

    // Every file is checked before anything is printed.
    const QString background = a.Value(QStringLiteral("--background"));
    // Every file is read and checked before the loop, so a bad input fails before any result is
    // recorded or printed.
    if (const std::optional<int> end = CheckActivityInputs(a.Positional, background, err))
        return *end;

    std::vector<SampleResult> results;
    // The background is read once and shared by every sample.
    const std::unique_ptr<ActivityFile> backgroundFile = ReadActivityFile(background, &error);
    if (!backgroundFile)
        return Failure(err, error);
    bool allKept = true;  // every result recorded or kept to be recorded
    for (const QString& sample : a.Positional) {
        // The command line scales the background by whole counts, whereas WorkOutTracked uses real
        // numbers.
        const std::optional<SampleActivity> worked =
            WorkOutSample(sample, *backgroundFile, &error, profile ? &*profile : nullptr, BackgroundScaling::WholeCounts,
                          stabilise ? &*stabilise : nullptr);
        // A sample failing here ends the command; results of earlier samples have already been
        // recorded, but nothing is printed.
        if (!worked)
            return Failure(err, error);
        // emplace_back returns the new element, so the screening judgement can be stored into it
        // below.
        SampleResult& result = results.emplace_back(
            SampleResult{sample, worked->Table(), worked->Limits(), {}, worked->Workings->Profile, worked->K40,
                         worked->Gain});
        ResultRecord record = RecordOfSample(*worked, *backgroundFile);
        if (screening) {
            result.Screening = JudgeScreening(*screening, result.Table, result.Limits);
            AddNote(record, QStringLiteral("screening: %1").arg(JudgementLine(*screening, *result.Screening)));
        }
        // Recording is called before the `&&`, so every sample is recorded even after an earlier
        // one was not kept.
        allKept = RecordCliResult(*recorder, record, sample, err) && allKept;
    }

    // A result not kept changes only the exit code; every result is still printed.
    const int done = allKept ? cli_exit::Ok : cli_exit::NotKept;
    if (a.Has(QStringLiteral("--json"))) {
        QJsonArray samples;
        for (const SampleResult& r : results) {
            QJsonArray rows;
            // The index `i` addresses both the table row and its limits, which share one order.
            for (size_t i = 0; i < r.Table.size(); ++i) {
                const ActivityRow& row = r.Table[i];
                QJsonObject o{{QStringLiteral("nuclide"), QString::fromLatin1(row.Label)},
                              {QStringLiteral("activity"), Shown(row.Activity)},
                              {QStringLiteral("uncertainty"), Shown(row.Uncertainty)}};
                if (r.Limits) {
                    const RowLimits& l = (*r.Limits)[i];
                    o[QStringLiteral("decision_threshold")] = Shown(l.DecisionThreshold);
                    o[QStringLiteral("detection_limit")] = Shown(l.DetectionLimit);
                    // The comparison uses the unrounded activity and limit, not the one-decimal
                    // figures written beside it.
                    o[QStringLiteral("below_detection_limit")] = double(row.Activity) < l.DetectionLimit;
                }
                rows.append(o);
            }
            QJsonObject o{{QStringLiteral("file"), r.File},
                          {QStringLiteral("background"), background},
                          {QStringLiteral("unit"), QStringLiteral("Bq/Kg")},
                          {QStringLiteral("rows"), rows}};
            // r.Screening is set only when a rule was chosen, so `*screening` is valid here.
            if (r.Screening)
                o[QStringLiteral("screening")] = ScreeningJson(*screening, *r.Screening);
            o[QStringLiteral("k40_peak")] = PeakJson(r.K40);
            if (r.Gain)
                o[QStringLiteral("stabilisation")] = QJsonObject{{QStringLiteral("sample"), GainJson(r.Gain->Sample)},
                                                                 {QStringLiteral("background"),
                                                                  GainJson(r.Gain->Background)}};
            // The profile block names the profile by name and hash, with both masses and the decay
            // date (null when there is none).
            if (r.Profile)
                o[QStringLiteral("profile")] = QJsonObject{
                    {QStringLiteral("name"), r.Profile->Name},
                    {QStringLiteral("sha256"), r.Profile->Sha256},
                    {QStringLiteral("reference_mass_kg"), r.Profile->ReferenceMassKg},
                    {QStringLiteral("mass_kg"), r.Profile->MassKg},
                    {QStringLiteral("decayed_to"), r.Profile->DecayTo ? QJsonValue(r.Profile->DecayTo->toString(
                                                                            Qt::ISODate))
                                                                      : QJsonValue(QJsonValue::Null)}};
            samples.append(o);
        }
        // All samples go out as one JSON array, printed after the loop so that it is valid as a
        // whole.
        out << QJsonDocument(samples).toJson(QJsonDocument::Indented).constData();
        return done;
    }
    // The CSV has one line per nuclide row per sample, in the order the samples were given.
    if (a.Has(QStringLiteral("--csv"))) {
        // The screening columns come only with --screening, so a script
        // reading the columns it knows is not disturbed.
        QString t = QStringLiteral(
            "file,nuclide,activity_bq_kg,uncertainty_bq_kg,decision_threshold_bq_kg,detection_limit_bq_kg,"
            "below_detection_limit%1\n")
                        .arg(screening ? QStringLiteral(",screening_set,screening_verdict") : QString());
        for (const SampleResult& r : results)
            for (size_t i = 0; i < r.Table.size(); ++i) {
                const ActivityRow& row = r.Table[i];
                // Names with a comma or quote are quoted and inner quotes doubled, e.g. a"b,c
                // becomes "a""b,c".
                QString file = r.File;
                if (file.contains(QLatin1Char(',')) || file.contains(QLatin1Char('"')))
                    file = QLatin1Char('"') + file.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                           QLatin1Char('"');
                // After file and nuclide come activity and uncertainty with one decimal, then the
                // three limit columns. With screening, the set and verdict go only on the row the
                // rule judges; every other row gets two empty fields.
                t += QStringLiteral("%1,%2,%3,%4").arg(file, QString::fromLatin1(row.Label),
                                                       QString::asprintf("%.1f", double(row.Activity)),
                                                       QString::asprintf("%.1f", double(row.Uncertainty)));
                if (r.Limits) {
                    const RowLimits& l = (*r.Limits)[i];
                    t += QStringLiteral(",%1,%2,%3")
                             .arg(QString::asprintf("%.1f", l.DecisionThreshold),
                                  QString::asprintf("%.1f", l.DetectionLimit),
                                  double(row.Activity) < l.DetectionLimit ? QStringLiteral("yes")
                                                                           : QStringLiteral("no"));
                } else {
                    // Three empty fields keep the column count when there are no limits.
                    t += QStringLiteral(",,,");
                }
                // The verdict stands on the row it judged.
                if (r.Screening)
                    t += int(i) == screening->Row ? QStringLiteral(",%1,%2").arg(screening->Name,
                                                                                VerdictKey(r.Screening->Verdict))
                                                  : QStringLiteral(",,");
                t += QLatin1Char('\n');
            }
        Print(out, t);
        return done;
    }
    // Text output: each sample's path, then optional profile and gain lines, its rows and any
    // screening verdict.
    QString t;
    for (const SampleResult& r : results) {
        t += r.File + QLatin1Char('\n');
        if (r.Profile)
            t += ProfileLine(*r.Profile) + QLatin1Char('\n');
        if (r.Gain)
            t += QStringLiteral("gain: sample %1; background %2\n")
                     .arg(QString::fromStdString(GainText(r.Gain->Sample)),
                          QString::fromStdString(GainText(r.Gain->Background)));
        for (size_t i = 0; i < r.Table.size(); ++i)
            t += RowText(r.Table[i], r.Limits ? std::optional<RowLimits>((*r.Limits)[i]) : std::nullopt);
        if (r.Screening)
            t += QStringLiteral("screening: %1\n").arg(JudgementLine(*screening, *r.Screening));
    }
    Print(out, t);
    return done;
}

// Converts one spectrum file into an export format, optionally overriding its sample/background
// class.
int Convert(const QStringList& args, std::ostream& out, std::ostream& err)
{
    ParsedArguments a;
    if (const std::optional<int> end =
            ParseCommand(args, {{"--to", true}, {"-o", true}, {"--class", true}}, ConvertUsage, a, out, err))
        return *end;
    QString error;
    // FILE, --to and -o are all required; any one missing is a usage error.
    if (a.Positional.size() != 1 || !a.Has(QStringLiteral("--to")) || !a.Has(QStringLiteral("-o")))
        return UsageError(err, QStringLiteral("convert needs FILE, --to and -o"), ConvertUsage);
    // An unrecognised format name is a usage error, not a failure.
    const auto format = ExportFormatNamed(a.Value(QStringLiteral("--to")));
    if (!format)
        return UsageError(err, QStringLiteral("unknown format \"%1\"").arg(a.Value(QStringLiteral("--to"))),
                          ConvertUsage);
    const QString measurement = a.Value(QStringLiteral("--class"));
    // --class accepts only the two literal values; anything else is a usage error.
    if (a.Has(QStringLiteral("--class")) && measurement != QLatin1String("background") &&
        measurement != QLatin1String("sample"))
        return UsageError(err, QStringLiteral("--class is sample or background, not \"%1\"").arg(measurement),
                          ConvertUsage);
    const QString target = a.Value(QStringLiteral("-o"));
    if (const std::optional<int> end = RefuseLongPaths(err, {a.Positional[0], target}))
        return *end;
    if (const std::optional<int> end = RefuseOutput(err, target))
        return *end;
    const auto input = ReadAndTell(a.Positional[0], &error, err);
    if (!input)
        return Failure(err, error);
    // The spectrum as the file holds it: an export converted keeps its
    // labels whole and its date's offset.
    ExportedSpectrum e = std::move(input->Spectrum);
    // Without --class, the class read from the file stands.
    if (a.Has(QStringLiteral("--class")))
        e.Background = measurement == QLatin1String("background");
    // N42 is refused without a valid acquisition date.
    if (*format == ExportFormat::N42 && !e.Start.isValid())
        return Failure(err, QStringLiteral("%1: no acquisition date, which N42 requires").arg(a.Positional[0]));
    // SPE and N42 both need live and real time; only CSV may be written from a format without
    // them.
    if (*format != ExportFormat::Csv && !FormatHasTimes(input->Format))
        return Failure(err, QStringLiteral("%1: a %2 table holds no live and real time, which %3 requires")
                                .arg(a.Positional[0], FormatName(input->Format),
                                     *format == ExportFormat::Spe ? QStringLiteral("SPE") : QStringLiteral("N42")));
    // Notes about changed labels and missing content are told only after a successful write,
    // against the target path.
    if (!SaveExport(target, *format, e))
        return Failure(err, QStringLiteral("%1: cannot be written").arg(target));
    // For a .dat input the label changes are judged from its header; for an export, from the
    // spectrum as read.
    TellAbout(err, target, input->Format == SpectrumFileFormat::Dat ? ExportLabelChanges(input->File.Header)
                                                                           : ExportLabelChanges(e));
    TellAbout(err, target, ExportLacks(*format, e));
    return cli_exit::Ok;
}

}  // namespace

namespace {

// Picks the command by the first argument and hands it the rest. An empty list or an unknown name
// is a usage error shown with the general usage.
int RunCommand(const QStringList& arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.isEmpty())
        return UsageError(err, QStringLiteral("no command given"), ToolUsage);
    const QString command = arguments[0];
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help"))
        return (out << ToolUsage, cli_exit::Ok);
    if (command == QLatin1String("--version"))
        return (Print(out, VersionLine("tolvane-cli")), cli_exit::Ok);
    if (command == QLatin1String("info"))
        return Info(rest, out, err);
    if (command == QLatin1String("dump"))
        return Dump(rest, out, err);
    if (command == QLatin1String("activity"))
        return Activity(rest, out, err);
    if (command == QLatin1String("calibrate"))
        return Calibrate(rest, out, err);
    if (command == QLatin1String("convert"))
        return Convert(rest, out, err);
    if (command == QLatin1String("simulate"))
        return Simulate(rest, out, err);
    if (command == QLatin1String("acquire"))
        return Acquire(rest, out, err);
    if (command == QLatin1String("results"))
        return Results(rest, out, err);
    if (command == QLatin1String("qc"))
        return Qc(rest, out, err);
    if (command == QLatin1String("monitor"))
        return Monitor(rest, out, err);
    return UsageError(err, QStringLiteral("unknown command \"%1\"").arg(command), ToolUsage);
}

}  // namespace

// Runs the command, then flushes standard output. A failed flush (e.g. a full disk or closed pipe)
// replaces whatever code the command returned, success or failure, with a failure.
int RunCli(const QStringList& arguments, std::ostream& out, std::ostream& err)
{
    const int code = RunCommand(arguments, out, err);
    // Results that never reached their reader (a full disk, a closed pipe)
    // are no success, whatever the command made of them.
    if (!out.flush())
        return Failure(err, QStringLiteral("the results could not be written to standard output"));
    return code;
}

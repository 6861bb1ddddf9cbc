#include "files/spectrum_files.h"

#include "acquisition/plot_frame.h"
#include "files/atomic_save.h"
#include "files/dat_file.h"
#include "files/header_takeover.h"
#include "files/label_text.h"
#include "files/regular_files.h"
#include "files/spectrum_input.h"
#include "files/text_dump.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sstream>
#include <memory>

MemorySlot Memory(AcquisitionState& s, SpectrumSource memory)
{
    switch (memory) {
    case SpectrumSource::Mem2: return {s.Mem2Spectrum, s.Mem2Header, s.Mem2Name, s.Mem2Origin};
    case SpectrumSource::Mem3: return {s.Mem3Spectrum, s.Mem3Header, s.Mem3Name, s.Mem3Origin};
    default: return {s.Mem1Spectrum, s.Mem1Header, s.Mem1Name, s.Mem1Origin};
    }
}

QString NamePart(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

bool TakeChosenPath(AcquisitionState& s, const QString& path)
{
    if (path.size() > MaxPathLength) {
        s.Readouts.Edit1 = QString::fromLatin1(PathTooLongMessage);
        return false;
    }
    s.FileName = path;
    s.ShownName = NamePart(path);
    return true;
}

namespace {

// The times in force, as a saved file and the text dump state them.
void RefreshTimes(SpectrumHeader& h, const AcquisitionState& s)
{
    h.SetHeaderLive(s.LiveTime);
    h.SetHeaderReal(s.RealTime);
    h.SetHeaderPreset(s.PresetTime);
}

// The shown header as a save writes it: the state in force stamped into a
// copy, which becomes the shown header only once the file holds it.
SpectrumHeader HeaderForSave(const AcquisitionState& s)
{
    SpectrumHeader h = s.ShownHeader;
    h.SetHeaderChannels(std::int16_t(s.ChannelCount));
    h.StampMakerName();
    if (s.CalibValid == 1) {
        h.SetCalibMarker(0.0f);
        h.SetHeaderGain(s.CalibGain);
        h.SetHeaderOffset(s.CalibOffset);
    } else {
        // The offset keeps what the record held.
        h.SetCalibMarker(1.0f);
        h.SetHeaderGain(0.0f);
    }
    for (int r = 0; r < RoiCount; ++r) {
        const RoiRecord& roi = s.RoiTable[size_t(r)];
        h.SetRoiLow(r, std::int16_t(roi.LowCh));
        h.SetRoiHigh(r, std::int16_t(roi.HighCh));
        h.SetRoiColor(r, std::int16_t(roi.Color));
    }
    RefreshTimes(h, s);
    return h;
}

bool ReportSave(AcquisitionState& s, bool saved)
{
    if (!saved)
        s.Readouts.Edit1 = QString::fromLatin1(WriteErrorMessage);
    return saved;
}

// The window after a read: the whole spectrum, the cursor in its middle.
// The status record's window agrees, as after any window the program sets
// itself, so a click maps onto this window even with an analyser open.
void ShowWholeSpectrum(AcquisitionState& s)
{
    s.DisplayLowChannel = 0;
    s.DisplayHighChannel = s.ChannelCount - 1;
    s.CursorChannel = s.ChannelCount / 2;
    s.DeviceStatus.SetStatusLowCh(std::int16_t(s.DisplayLowChannel));
    s.DeviceStatus.SetStatusHighCh(std::int16_t(s.DisplayHighChannel));
    s.Readouts.Label1 = QStringLiteral("0ch");
    s.Readouts.Label2 = QStringLiteral("%1ch").arg(s.DisplayHighChannel);
    s.Readouts.Label3 = QString::number(s.CursorChannel);
    DrawChannelAxis(s);
    if (s.LogScale == 1)
        DrawLogFrame(s, FrameSpectrum::With);
    else
        DrawLinearFrame(s, FrameSpectrum::With);
}

}  // namespace

bool SaveShownSpectrum(AcquisitionState& s, const QString& path)
{
    if (!TakeChosenPath(s, path))
        return false;
    const SpectrumHeader header = HeaderForSave(s);
    const bool saved = SaveAtomically(
        path, [&](std::ostream& out) { return WriteDatFile(out, header, s.McaSpectrum, s.ChannelCount); });
    if (saved)
        s.ShownHeader = header;
    return ReportSave(s, saved);
}

bool SaveTextDump(AcquisitionState& s, const QString& path)
{
    if (!TakeChosenPath(s, path))
        return false;
    SpectrumHeader header = s.ShownHeader;
    RefreshTimes(header, s);
    const TextDumpContent content{s.ShownName, &header, s.LiveTime, s.RealTime, s.ChannelCount, &s.McaSpectrum};
    const bool saved = SaveAtomically(path, [&content](std::ostream& out) { return WriteTextDump(out, content); });
    if (saved)
        s.ShownHeader = header;
    return ReportSave(s, saved);
}

TextDumpContent ShownTextDump(AcquisitionState& s)
{
    RefreshTimes(s.ShownHeader, s);
    return TextDumpContent{s.ShownName, &s.ShownHeader, s.LiveTime, s.RealTime, s.ChannelCount, &s.McaSpectrum};
}

ChosenFile ReadChosenFile(const QString& path)
{
    // A folder, a FIFO or a device is not read: a FIFO without a writer
    // would hold the window up for good.
    return {path, ReadRegularFile(path, nullptr)};
}

ReadOutcome LoadSpectrumFile(AcquisitionState& s, const QString& path, SpectrumSource into)
{
    return LoadChosenFile(s, ReadChosenFile(path), into);
}

ReadOutcome LoadChosenFile(AcquisitionState& s, const ChosenFile& read, SpectrumSource into)
{
    const QString& path = read.Path;
    const std::optional<std::string>& bytes = read.Bytes;
    if (!bytes) {
        s.Readouts.Edit1 = QString::fromLatin1(ReadErrorMessage);
        return ReadOutcome::NotRead;
    }
    std::istringstream in(*bytes);
    const auto input = ReadSpectrumInput(in);  // 20 kB: kept off the stack
    const DatReadResult* const file = &input->File;
    if (!file->Accepted()) {
        // A .dat file shows the channels it held; an export the reader's
        // reason, which a number would not tell.
        s.Readouts.Edit1 = input->Error.isEmpty() ? QString::number(file->ChannelsRead)
                                                  : QStringLiteral("%1 %2").arg(QLatin1String(ReadErrorMessage),
                                                                                input->Error);
        s.ShownHeader = s.McaHeader;
        return ReadOutcome::Refused;
    }
    s.ShownHeader = file->Header;
    std::copy_n(file->Counts.begin(), file->StoredChannels, s.McaSpectrum.begin());
    TakeOverHeader(s.ShownHeader, s);
    s.ChannelCount = file->ChannelsRead;
    ShowWholeSpectrum(s);
    // What the state holds otherwise than the file says is told.
    QStringList notes = input->Notes;
    if (const QString leftOut = CalibrationLeftOut(input->Spectrum); !leftOut.isEmpty())
        notes << leftOut;
    ReportLabelChanges(s, notes);
    if (into != SpectrumSource::Mca) {
        MemorySlot memory = Memory(s, into);
        std::copy_n(s.McaSpectrum.begin(), s.ChannelCount, memory.Counts.begin());
        memory.Header = s.ShownHeader;
        // The fingerprint of exactly the bytes taken, not of whatever the
        // file holds by the time a result is recorded.
        memory.Origin = {QFileInfo(path).absoluteFilePath(),
                         QString::fromLatin1(QCryptographicHash::hash(QByteArrayView(bytes->data(), qsizetype(bytes->size())),
                                                                      QCryptographicHash::Sha256)
                                                 .toHex())};
    }
    return ReadOutcome::Accepted;
}

ReadOutcome ReadSpectrumFile(AcquisitionState& s, const QString& path, SpectrumSource into)
{
    // A path that is too long is refused before the disk is asked.
    if (path.size() > MaxPathLength)
        return ReadSpectrumChosen(s, {path, std::nullopt}, into);
    return ReadSpectrumChosen(s, ReadChosenFile(path), into);
}

ReadOutcome ReadSpectrumChosen(AcquisitionState& s, const ChosenFile& file, SpectrumSource into)
{
    if (!TakeChosenPath(s, file.Path))
        return ReadOutcome::NotRead;
    const ReadOutcome outcome = LoadChosenFile(s, file, into);
    if (outcome == ReadOutcome::Accepted && into != SpectrumSource::Mca)
        Memory(s, into).Name = s.ShownName;
    return outcome;
}

void PrepareSampleRead(AcquisitionState& s)
{
    s.BqValid = 0;
    s.RoiTable[1].On = 0;
    s.RoiTable[2].On = 0;
}

void RememberBackground(AcquisitionState& s, ReadOutcome outcome)
{
    // Only a background that was really read may stand in for one later.
    if (outcome != ReadOutcome::Accepted)
        return;
    s.BgFileName = s.FileName;
    s.BgLoaded = 1;
}

bool ReloadRememberedBackground(AcquisitionState& s)
{
    return LoadSpectrumFile(s, s.BgFileName, SpectrumSource::Mem2) != ReadOutcome::NotRead;
}

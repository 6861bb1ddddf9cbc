#pragma once

#include "files/text_dump.h"
#include "state/acquisition_state.h"

#include <QString>
#include <optional>
#include <string>

// Saving and reading spectrum files on the state: which names are taken,
// what the header of a saved spectrum carries, and where a read lands.

// The shown spectrum and its three memories.
enum class SpectrumSource { Mca, Mem1, Mem2, Mem3 };

// One memory: its counts, header and title. Mca has none.
struct MemorySlot {
    Spectrum& Counts;
    SpectrumHeader& Header;
    QString& Name;
    SpectrumOrigin& Origin;
};
MemorySlot Memory(AcquisitionState& state, SpectrumSource memory);  // Mem1 .. Mem3

// The longest path the program keeps; a longer one is refused rather than
// cut to a different file's name.
inline constexpr int MaxPathLength = 255;
inline constexpr const char* PathTooLongMessage = "Error ! File Name too long";
inline constexpr const char* WriteErrorMessage = "File Write Error !";
inline constexpr const char* ReadErrorMessage = "File Read Error !";

// The part of a path after its last "/" or "\".
QString NamePart(const QString& path);

// Takes a chosen path as FileName and its name part as ShownName. A path
// longer than MaxPathLength changes nothing, says so in Edit1 and gives false.
bool TakeChosenPath(AcquisitionState& state, const QString& path);

// "&Write": saves the shown header, filled from the state in force
// (channels, maker, calibration, ROI limits and colours, times), and the
// shown counts; ShownHeader takes what was written once the file holds it.
// A failure says "File Write Error !", leaves any file that was at the path
// as it was, and leaves ShownHeader as it was.
bool SaveShownSpectrum(AcquisitionState& state, const QString& path);

// "&AsciiWrite": the text dump of the shown spectrum, saved the same way;
// the times it states reach ShownHeader only when the dump was saved.
bool SaveTextDump(AcquisitionState& state, const QString& path);
// What the dump of the shown spectrum holds; the shown header takes the
// times in force first, as the dump states them.
TextDumpContent ShownTextDump(AcquisitionState& state);

enum class ReadOutcome {
    NotRead,   // the path was refused or the file could not be opened
    Refused,   // the file was read but not taken: Edit1 shows the channels read
               // of a .dat file, the reader's reason for an export
    Accepted,  // the spectrum is shown, and held by the chosen memory
};

// Reads a file into the shown spectrum and, unless `into` is Mca, into that
// memory (counts and header), without touching FileName or ShownName. The
// file is read whole before anything is taken over, so a refused file leaves
// the shown counts as they were; the shown header then reverts to the
// analyser's. After an accepted read the whole spectrum is shown, and Edit1
// tells what the state holds otherwise than the file says (a calibration
// that is no number, terms beyond the calibration's line).
ReadOutcome LoadSpectrumFile(AcquisitionState& state, const QString& path, SpectrumSource into);

// A file's bytes, read before the rule that takes them is applied: the
// disk is read when the user chose the file, the state changes in its turn.
struct ChosenFile {
    QString Path;
    std::optional<std::string> Bytes;  // none when the file could not be read
};
ChosenFile ReadChosenFile(const QString& path);
// LoadSpectrumFile and ReadSpectrumFile over bytes already read.
ReadOutcome LoadChosenFile(AcquisitionState& state, const ChosenFile& file, SpectrumSource into);
ReadOutcome ReadSpectrumChosen(AcquisitionState& state, const ChosenFile& file, SpectrumSource into);

// "&Read": takes the chosen path as the file's name (also when the file then
// cannot be read), loads it and, when accepted, gives the memory its title.
ReadOutcome ReadSpectrumFile(AcquisitionState& state, const QString& path, SpectrumSource into);

// "ReadSpec", before its dialog: a new sample voids the activity results and
// switches off the ROIs that marked them.
void PrepareSampleRead(AcquisitionState& state);

// "BG File", after its read: an accepted background is remembered for the
// activity calculation.
void RememberBackground(AcquisitionState& state, ReadOutcome outcome);

// The activity calculation's background: the file "BG File" read last,
// read again into Mem2 without a dialog. False when it could not be opened.
bool ReloadRememberedBackground(AcquisitionState& state);

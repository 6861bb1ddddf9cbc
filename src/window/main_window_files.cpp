#include "window/main_window.h"

#include "files/label_text.h"
#include "files/spectrum_exports.h"
#include "files/spectrum_files.h"
#include "results/background_recorder.h"
#include "window/results_dialog.h"

#include <QRadioButton>

// Handlers of the spectrum files.

SpectrumSource TForm1::CheckedMemory() const
{
    if (Mem1Spec->isChecked())
        return SpectrumSource::Mem1;
    if (Mem2Spec->isChecked())
        return SpectrumSource::Mem2;
    if (Mem3Spec->isChecked())
        return SpectrumSource::Mem3;
    return SpectrumSource::Mca;
}

ReadOutcome TForm1::ReadChosenFile()
{
    const QString path = FileChooser(FileDialogKind::OpenDialog1);
    if (path.isEmpty())
        return ReadOutcome::NotRead;
    return ReadSpectrumFile(State_, path, CheckedMemory());
}

void TForm1::Read1Click()
{
    ReadChosenFile();
    PaintBox1Paint();
}

void TForm1::Write1Click()
{
    const QString path = FileChooser(FileDialogKind::SaveDialog1);
    if (path.isEmpty() || !SaveShownSpectrum(State_, path))
        return;
    // The status field tells what the header could not keep of the labels.
    ReportLabelChanges(State_, SavedLabelChanges(State_));
    PaintBox1Paint();  // the title names the file now
}

void TForm1::Export1Click()
{
    const QString path = FileChooser(FileDialogKind::ExportDialog);
    if (!path.isEmpty())
        ExportShownSpectrum(State_, path);
}

void TForm1::Write2Click()
{
    const QString path = FileChooser(FileDialogKind::SaveDialog2);
    if (!path.isEmpty() && SaveTextDump(State_, path))
        PaintBox1Paint();
}

void TForm1::Results1Click()
{
    // A lookup only: the list opens the register read-only and delivers
    // nothing (what waits goes with the next result, or at the next start).
    // A connection of its own, read-only, on the window's thread.
    std::unique_ptr<ResultsRegister> lookup;
    if (Results && Results->InUse())
        lookup = std::make_unique<ResultsRegister>(Results->Location());
    ResultsDialog dialog(this, lookup.get(), FileChooser);
    dialog.exec();
}

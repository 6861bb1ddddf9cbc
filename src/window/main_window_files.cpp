#include "window/main_window.h"

#include "cli/cli_qc.h"
#include "window/qc_dialog.h"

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

std::optional<ChosenFile> TForm1::ChooseFileToRead()
{
    const QString path = FileChooser(FileDialogKind::OpenDialog1);
    if (path.isEmpty())
        return std::nullopt;
    // A path too long to keep is refused by the read without asking the disk.
    if (path.size() > MaxPathLength)
        return ChosenFile{path, std::nullopt};
    return ReadChosenFile(path);
}

void TForm1::Read1Click()
{
    const std::optional<ChosenFile> file = ChooseFileToRead();
    const SpectrumSource into = CheckedMemory();
    Change(
        [file, into](AcquisitionState& s) {
            if (file)
                ReadSpectrumChosen(s, *file, into);
        },
        [this] { PaintBox1Paint(); });
}

// Saving writes what the state holds in the queue's order, after every
// change handed over before: a spectrum read just now is the one saved.
void TForm1::Write1Click()
{
    const QString path = FileChooser(FileDialogKind::SaveDialog1);
    if (path.isEmpty())
        return;
    ChangeFor(
        [path](AcquisitionState& s) {
            if (!SaveShownSpectrum(s, path))
                return 0;
            // The status field tells what the header could not keep of the labels.
            ReportLabelChanges(s, SavedLabelChanges(s));
            return 1;
        },
        [this](int saved) {
            if (saved)
                PaintBox1Paint();  // the title names the file now
        });
}

void TForm1::Export1Click()
{
    const QString path = FileChooser(FileDialogKind::ExportDialog);
    if (!path.isEmpty())
        Change([path](AcquisitionState& s) { ExportShownSpectrum(s, path); });
}

void TForm1::Write2Click()
{
    const QString path = FileChooser(FileDialogKind::SaveDialog2);
    if (path.isEmpty())
        return;
    ChangeFor([path](AcquisitionState& s) { return int(SaveTextDump(s, path)); },
              [this](int saved) {
                  if (saved)
                      PaintBox1Paint();
              });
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

namespace {

// The register's checks and why a run would be refused on them now.
std::vector<QcCheck> RegisterChecks(const BackgroundRecorder* results, QString* problem)
{
    std::vector<QcCheck> checks;
    if (!results || !results->InUse()) {
        *problem = QStringLiteral("no results register is in use");
        return checks;
    }
    QcRegister reg(results->Location());
    const auto listed = reg.List();
    if (!listed) {
        *problem = QStringLiteral("the checks cannot be read: %1").arg(reg.Error());
        return checks;
    }
    checks = *listed;
    *problem = QcLockProblem(checks, QcBaselineChecks, QcMaxAgeHours, QDateTime::currentDateTimeUtc()).value_or(QString());
    return checks;
}

}  // namespace

void TForm1::QC1Click()
{
    QString problem;
    std::vector<QcCheck> checks = RegisterChecks(Results.get(), &problem);
    QcDialog dialog(this, std::move(checks), QcLocked, problem);
    if (dialog.exec() == QDialog::Accepted)
        QcLocked = dialog.Locked();
}

std::optional<QString> TForm1::QcRefusal() const
{
    if (!QcLocked)
        return std::nullopt;
    QString problem;
    RegisterChecks(Results.get(), &problem);
    if (problem.isEmpty())
        return std::nullopt;
    return QStringLiteral("Error ! QC lock: %1").arg(problem);
}

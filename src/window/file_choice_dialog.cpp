/*
 * Shows Qt's own non-native file dialog for each kind of file the program opens or saves and
 * returns the chosen path, or an empty string on cancel. Exports have their own function, where
 * the chosen filter decides the appended suffix. Every other kind takes its object name, open or
 * save mode, filter and default suffix from the kind; kinds not singled out save a .dat spectrum.
 */
#include "window/file_choice_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// The export's format follows the file type chosen in the dialog: a name
// typed without one of the three suffixes gets the chosen type's.
QString ChooseExportFile(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters{QStringLiteral("SPE spectrum (*.spe)"), QStringLiteral("N42 spectrum (*.n42)"),
                              QStringLiteral("CSV table (*.csv)")};
    const QStringList suffixes{QStringLiteral("spe"), QStringLiteral("n42"), QStringLiteral("csv")};
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(suffixes[0]);
    // This keeps the default suffix in step with the filter the user picks; a filter not in the
    // list gives index -1 and falls back to spe.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        dialog.setDefaultSuffix(suffixes.value(filters.indexOf(filter), suffixes[0]));
    });
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setSizeGripEnabled(true);
    // An accepted dialog with no selection counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString path = dialog.selectedFiles().constFirst();
    // The filter in force when the dialog closes decides the suffix to append.
    const QString chosen = suffixes.value(filters.indexOf(dialog.selectedNameFilter()), suffixes[0]);
    // A name already ending in .spe, .n42 or .csv, in any case, keeps it whatever filter is
    // chosen; with the N42 filter, "run1" becomes "run1.n42" and "run1.txt" becomes
    // "run1.txt.n42".
    if (!suffixes.contains(QFileInfo(path).suffix().toLower()))
        path += QLatin1Char('.') + chosen;
    return path;
}

}  // namespace

QString ChooseFile(QWidget* parent, FileDialogKind kind)
{
    if (kind == FileDialogKind::ExportDialog)
        return ChooseExportFile(parent);
    QFileDialog dialog(parent);
    const bool text = kind == FileDialogKind::SaveDialog2;
    const bool profile = kind == FileDialogKind::ProfileDialog;
    // The profile kind opens an existing file, just as OpenDialog1 does.
    const bool open = kind == FileDialogKind::OpenDialog1 || profile;
    const bool csv = kind == FileDialogKind::ResultsCsvDialog;
    dialog.setObjectName(QString::fromLatin1(profile ? "ProfileOpenDialog"
                                             : open  ? "OpenDialog1"
                                             : text  ? "SaveDialog2"
                                             : csv   ? "ResultsCsvDialog"
                                                     : "SaveDialog1"));
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // ExistingFile makes the dialog refuse the name of a file that does not exist.
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(text      ? QStringLiteral("Spectrumn(*.txt)")
                         : csv     ? QStringLiteral("CSV table (*.csv)")
                         : profile ? QStringLiteral("Calibration profile (*.json)")
                                   : QStringLiteral("spectrum(*.dat)"));
    // The dialog adds this suffix only to a name typed without any suffix.
    dialog.setDefaultSuffix(text ? QStringLiteral("txt")
                            : csv ? QStringLiteral("csv")
                            : profile ? QStringLiteral("json")
                                      : QStringLiteral("dat"));
    // The same dialog on every desktop, and one that can be driven by keys.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Unlike an export, a name typed with some other suffix is returned unchanged.
    return dialog.selectedFiles().constFirst();
}

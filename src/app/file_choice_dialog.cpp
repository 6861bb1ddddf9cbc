/*
 * Shows a Qt file dialog for opening or saving spectra and returns the chosen path, or an empty
 * string when cancelled.
 */
#include "app/file_choice_dialog.h"

#include <QFileDialog>

QString ChooseFile(QWidget* parent, FileDialogKind kind)
{
    QFileDialog dialog(parent);
    // Only SaveDialog2 uses the .txt filter. OpenDialog1 and SaveDialog1 use .dat.
    const bool text = kind == FileDialogKind::SaveDialog2;
    const bool open = kind == FileDialogKind::OpenDialog1;
    dialog.setObjectName(QString::fromLatin1(open ? "OpenDialog1" : text ? "SaveDialog2" : "SaveDialog1"));
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(text ? QStringLiteral("Spectrumn(*.txt)") : QStringLiteral("spectrum(*.dat)"));
    // Qt appends this suffix to a file name typed without one.
    dialog.setDefaultSuffix(text ? QStringLiteral("txt") : QStringLiteral("dat"));
    // The same dialog on every desktop, and one that can be driven by keys.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setSizeGripEnabled(true);
    // An accepted dialog with no selected file also yields an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

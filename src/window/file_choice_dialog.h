#pragma once

#include <QString>

class QWidget;

// The three file dialogs of the main window, by their component names.
enum class FileDialogKind {
    SaveDialog1,  // saving a spectrum (.dat)
    OpenDialog1,  // reading a spectrum (.dat)
    SaveDialog2,  // the text dump (.txt)
    ExportDialog,  // an export (.spe, .n42 or .csv, by the chosen file type)
    ResultsCsvDialog,  // the results shown in "&Results..." (.csv)
    ProfileDialog,     // a calibration profile to read (.json)
};

// Shows the dialog modally; the chosen path, or an empty text when it was
// cancelled.
QString ChooseFile(QWidget* parent, FileDialogKind kind);

#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLineEdit;
class QPushButton;

// "Profiles...": the calibration profile file and the sample's mass the
// activity table is worked out with from the next calculation on, or the
// built-in factors. What the choice means is
// ReadProfileForWindow (activity/profile_file); this dialog only holds
// the two fields.
class ProfileDialog : public QDialog {
    Q_OBJECT
public:
    // `chooseFile` opens the file dialog for a profile; `path` and `mass`
    // are the fields as they stand.
    ProfileDialog(QWidget* parent, const QString& path, const QString& mass, std::function<QString()> chooseFile);

    QString Path() const;
    QString Mass() const;

    QLineEdit *ProfilePath = nullptr, *ProfileMass = nullptr;
    QPushButton *BrowseProfile = nullptr, *BuiltInFactors = nullptr;
};

// What "Profiles..." was answered: the fields, or nothing when cancelled.
struct ProfileAnswer {
    QString Path;  // empty: the built-in factors
    QString Mass;
};

/*
 * Builds the calibration profile dialog, a path field with a Browse button, a mass field and Ok,
 * Cancel and Built-in factors buttons; the caller reads the answer through Path and Mass after it
 * closes.
 */
#include "window/profile_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

ProfileDialog::ProfileDialog(QWidget* parent, const QString& path, const QString& mass,
                             std::function<QString()> chooseFile)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ProfileDialog"));
    setWindowTitle(QStringLiteral("Calibration profile"));
    auto* form = new QFormLayout(this);
    ProfilePath = new QLineEdit(path, this);
    ProfilePath->setObjectName(QStringLiteral("ProfilePath"));
    ProfilePath->setMinimumWidth(320);
    BrowseProfile = new QPushButton(QStringLiteral("Browse..."), this);
    BrowseProfile->setObjectName(QStringLiteral("BrowseProfile"));
    auto* row = new QHBoxLayout;
    row->addWidget(ProfilePath);
    row->addWidget(BrowseProfile);
    form->addRow(QStringLiteral("Profile (JSON):"), row);
    ProfileMass = new QLineEdit(mass, this);
    ProfileMass->setObjectName(QStringLiteral("ProfileMass"));
    form->addRow(QStringLiteral("Sample mass (kg):"), ProfileMass);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    BuiltInFactors = buttons->addButton(QStringLiteral("Built-in factors"), QDialogButtonBox::ResetRole);
    BuiltInFactors->setObjectName(QStringLiteral("BuiltInFactors"));
    form->addRow(buttons);
    // chooseFile is copied into the lambda, so it stays usable after the constructor returns; an
    // empty answer, as from a cancelled file dialog, leaves the path unchanged.
    connect(BrowseProfile, &QPushButton::clicked, this, [this, chooseFile] {
        const QString chosen = chooseFile();
        if (!chosen.isEmpty())
            ProfilePath->setText(chosen);
    });
    // Clears the path and then accepts, so the caller sees an accepted dialog with an empty Path,
    // which ProfileAnswer reads as the built-in factors.
    connect(BuiltInFactors, &QPushButton::clicked, this, [this] {
        ProfilePath->clear();
        accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString ProfileDialog::Path() const { return ProfilePath->text(); }
QString ProfileDialog::Mass() const { return ProfileMass->text(); }

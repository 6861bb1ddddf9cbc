#pragma once

#include "activity/calibration_profile.h"
#include "activity/profile_activity.h"
#include "state/acquisition_state.h"

#include <QString>
#include <optional>

// Choosing a calibration profile: its file read and checked, and the
// sample's mass as typed. The command-line tool and the window's
// "Profiles..." take them alike.

// The profile in the file at `path` with the SHA-256 it states (mass not
// yet set); nothing, with why, for a file that cannot be read, is no
// profile, or was changed after it was made.
std::optional<ProfileChoice> ReadProfileFile(const QString& path, QString* error);

// A mass in kg as typed: a number above 0 and at most 1000.
std::optional<double> ParseSampleMass(const QString& text);

// What the status field says of the profile a table was worked out with.
QString ProfileStatusText(const ProfileChoice& choice);

// One line that names the profile, its SHA-256 and the masses a result was
// worked out with, for the tool's output and the register's note.
QString ProfileLine(const ProfileApplied& applied);
QString ProfileLine(const ProfileChoice& choice);
// The register has no columns for a profile yet: its note carries the line
// and the response, cps per Bq/Kg, by window (ROI 0, 1, 2) and nuclide.
QString ProfileNote(const ProfileApplied& applied);
QString ProfileNote(const ProfileChoice& choice);

// "Profiles...": the profile in the file at `path` for a sample of
// `massText` kg, or the built-in factors again for an empty path. Reading
// the file is done first, where the user waits; what it gave is handed to
// the state by value, so nothing else changes the state in between.
struct WindowProfileChoice {
    bool Accepted = false;
    std::optional<ProfileChoice> Choice;  // none with Accepted: the built-in factors
    QString Status;                       // what Edit1 says of it
};
WindowProfileChoice ReadProfileForWindow(const QString& path, const QString& massText);

// Into ChosenProfile, which the next "Bq Calic" takes; a refused choice
// keeps the one before and only says why.
void ApplyProfileChoice(AcquisitionState& state, const WindowProfileChoice& choice);

#pragma once

#include "activity/profile_activity.h"
#include "cli/cli_arguments.h"

#include <QStringList>
#include <iosfwd>
#include <optional>

// tolvane-cli calibrate: a calibration profile from reference
// measurements; and the profile and mass that `activity` and `monitor`
// take in place of the built-in factors.

int Calibrate(const QStringList& arguments, std::ostream& out, std::ostream& err);

// Reads --profile, --mass and --decay-to into `choice` (left empty without
// --profile). Gives the exit code, told on `err`, when they do not go
// together or the profile cannot be read or was changed.
std::optional<int> ChooseProfile(const ParsedArguments& a, std::optional<ProfileChoice>& choice, const char* usage,
                                 std::ostream& err);

// A date as the options take it: YYYY-MM-DD (midnight) or an ISO date and
// time; UTC unless it states an offset. Invalid otherwise.
QDateTime DateOption(const QString& text);

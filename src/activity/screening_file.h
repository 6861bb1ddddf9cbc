#pragma once

#include "activity/screening.h"

#include <QString>
#include <optional>
#include <vector>

// Where the user's screening rule sets are kept:
// $XDG_CONFIG_HOME/tolvane/screening.json (~/.config/tolvane/screening.json).
QString ScreeningRulesPath();

// The user's rule sets from `path`. A missing file holds none unless
// `mustExist`; a file that cannot be read or holds no valid rule sets is
// nothing, with why (naming the file).
std::optional<std::vector<ScreeningRule>> LoadScreeningRules(const QString& path, bool mustExist, QString* error);

// The built-in sets, then the user's from ScreeningRulesPath(); the
// built-in ones alone, with why in `error`, when the user's file cannot be
// read.
std::vector<ScreeningRule> AllScreeningRules(QString* error);

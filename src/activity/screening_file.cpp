/*
 * Finds, reads and merges the user's screening rule sets: LoadScreeningRules turns one file into
 * rules through ReadRegularFile and ReadScreeningRules, and AllScreeningRules appends them after
 * the built-in sets.
 */
#include "activity/screening_file.h"

#include "files/regular_files.h"

#include <QFileInfo>
#include <QStandardPaths>

QString ScreeningRulesPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tolvane/screening.json");
}

std::optional<std::vector<ScreeningRule>> LoadScreeningRules(const QString& path, bool mustExist, QString* error)
{
    // An absent optional file is an empty list rather than an error.
    if (!mustExist && !QFileInfo::exists(path))
        return std::vector<ScreeningRule>{};
    QString why;
    const std::optional<std::string> bytes = ReadRegularFile(path, &why);
    if (!bytes) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    }
    auto rules = ReadScreeningRules(QByteArray::fromStdString(*bytes), &why);
    // Both failure paths put the path before the reason; error is written only on failure.
    if (!rules)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return rules;
}

std::vector<ScreeningRule> AllScreeningRules(QString* error)
{
    std::vector<ScreeningRule> rules = BuiltInScreeningRules();
    // When loading fails, the user's sets are skipped and the message stays in error.
    if (const auto user = LoadScreeningRules(ScreeningRulesPath(), false, error))
        rules.insert(rules.end(), user->begin(), user->end());
    return rules;
}

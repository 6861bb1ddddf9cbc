/*
 * Supplies the build's version text and the --version line made from it.
 */
#include "state/program_version.h"

#include "tolvane_version.h"

QString ProgramVersion() { return QStringLiteral(TOLVANE_VERSION); }

QString VersionLine(const char* programName)
{
    return QString::fromUtf8(programName) + QLatin1Char(' ') + ProgramVersion() + QLatin1Char('\n');
}

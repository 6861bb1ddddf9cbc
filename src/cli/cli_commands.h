#pragma once

#include "cli/cli_arguments.h"

#include <QStringList>
#include <iosfwd>

// tolvane-cli: the program's own reading, writing, measuring and activity
// calculation from a script. Every command runs the same functions the
// window's handlers run.

// Runs one command line (without the program name). Results go to `out`,
// messages to `err`.
int RunCli(const QStringList& arguments, std::ostream& out, std::ostream& err);

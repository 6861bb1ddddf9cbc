#pragma once

#include <QStringList>
#include <iosfwd>

// tolvane-cli: the program's own reading, writing, measuring and activity
// calculation from a script. Every command runs the same functions the
// window's handlers run.

namespace cli_exit {
inline constexpr int Ok = 0;
inline constexpr int Failed = 1;  // bad input or a failed device
inline constexpr int Usage = 2;
}  // namespace cli_exit

// Runs one command line (without the program name). Results go to `out`,
// messages to `err`.
int RunCli(const QStringList& arguments, std::ostream& out, std::ostream& err);

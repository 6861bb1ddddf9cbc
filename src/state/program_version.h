#pragma once

#include <QString>

// The program's version as the build states it: the project version and,
// built from a git checkout, the commit ("1.2+git.e4985bb", and
// "1.2+git.e4985bb.modified" when tracked sources differ from it); "1.2"
// alone when built from a release tarball. --version of every program and
// the N42 export name this, so a support request and a file agree on what
// made them. It is one word: N42's RadInstrumentComponentVersion allows
// punctuation only in a single run without spaces.
QString ProgramVersion();

// "NAME VERSION\n", what `NAME --version` prints.
QString VersionLine(const char* programName);

#pragma once

#include <QString>
#include <functional>
#include <iosfwd>

// Writes a file so that a failure never costs the file that was there: the
// content goes to a temporary file beside the target, which replaces the
// target only after everything was written and synced to disk. Any failed
// write, a full disk included, or a failed sync fails the save, leaves the
// target as it was and removes the temporary file.
//
// `write` fills the stream and returns false when it could not produce the
// whole content. Returns true only when the target now holds it all.
bool SaveAtomically(const QString& path, const std::function<bool(std::ostream&)>& write);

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
// Only a regular file is replaced: a target that is a FIFO, a device or a
// folder fails the save and stays what it was. Through a symlink to a
// regular file, that file is replaced and the link stays a link.
//
// `write` fills the stream and returns false when it could not produce the
// whole content. Returns true only when the target now holds it all.
bool SaveAtomically(const QString& path, const std::function<bool(std::ostream&)>& write);

#pragma once

#include <QString>
#include <optional>
#include <string>

// Spectrum files are read and replaced only as regular files. Opening a
// FIFO for reading waits for a writer that may never come, a device reads
// or swallows without end, and a save's rename would put a plain file in
// the place of either; a folder is no file at all.

// What is at `path` when it is no regular file ("a folder", "a FIFO", "a
// character device", ...); empty for a regular file (also behind
// symlinks) and for a path where nothing is.
QString NonRegularKind(const QString& path);

// Reads a regular file whole. The file is opened once, without waiting,
// and what was opened is checked before a byte is read, so no FIFO or
// device can hold the read up. nullopt with the reason in `why` ("cannot
// be opened (...)", "a FIFO, not a regular file", ...).
std::optional<std::string> ReadRegularFile(const QString& path, QString* why);

// Why a save must not replace what is at `path`: it exists and is no
// regular file. Empty when the save may go ahead (nothing there, or a
// regular file, also behind a symlink: the save then replaces the file the
// link points at and keeps the link).
QString SaveTargetRefusal(const QString& path);

/*
 * Decides whether a path names a regular file and reads such files whole. `KindOf` maps a stat
 * mode to a description, empty for a regular file, and both `NonRegularKind` and `ReadRegularFile`
 * treat that empty result as the go-ahead. `ReadRegularFile` checks the path, opens it, checks the
 * opened descriptor again with fstat, then reads to the end; `Descriptor` closes the file on every
 * return.
 */
#include "files/regular_files.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Any type outside the listed tests falls through to the generic "no regular file".
QString KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("no regular file");
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Owns one descriptor; copying is deleted so it is closed exactly once, and a failed open
// (negative) is never closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

QString NonRegularKind(const QString& path)
{
    struct stat st {};
    // stat follows symlinks, and a failing stat (nothing there) gives empty, leaving the error to
    // the later open.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return KindOf(st.st_mode);
}

std::optional<std::string> ReadRegularFile(const QString& path, QString* why)
{
    // Stores the reason only when the caller passed somewhere to put it.
    const auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // Refused before opening, where opening itself could wait (a FIFO) or
    // act (a tape, a terminal)...
    if (const QString kind = NonRegularKind(path); !kind.isEmpty())
        return refuse(QStringLiteral("%1, not a regular file").arg(kind));
    // ... and checked again on what was opened, in case the name changed
    // hands meanwhile. Without waiting, a FIFO opens at once.
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0)
        return refuse(QStringLiteral("cannot be opened (%1)").arg(SystemError(errno)));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return refuse(QStringLiteral("cannot be opened (%1)").arg(SystemError(errno)));
    if (const QString kind = KindOf(st.st_mode); !kind.isEmpty())
        return refuse(QStringLiteral("%1, not a regular file").arg(kind));
    std::string bytes;
    char chunk[64 * 1024];
    for (;;) {
        // An interrupted read is retried; a read of zero bytes ends the file and returns
        // everything gathered.
        const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, size_t(n));
        } else if (n == 0) {
            return bytes;
        } else if (errno != EINTR) {
            return refuse(QStringLiteral("cannot be read (%1)").arg(SystemError(errno)));
        }
    }
}

QString SaveTargetRefusal(const QString& path)
{
    const QString kind = NonRegularKind(path);
    return kind.isEmpty() ? QString() : QStringLiteral("%1, not a regular file; nothing is written there").arg(kind);
}

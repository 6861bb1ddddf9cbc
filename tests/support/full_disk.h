#pragma once

// Two ways to make a save fail part-way, as a full disk does:
// - FullDisk: a 64 KiB tmpfs of its own, filled to the last byte, so a
//   write meets ENOSPC (mounting needs root);
// - FileSizeLimit: RLIMIT_FSIZE for this process, so a write past the limit
//   fails with EFBIG (any user).

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

class FullDisk {
public:
    static constexpr const char* FillerName = "filler";

    FullDisk()
    {
        if (::geteuid() != 0) {
            why_ = QStringLiteral("mounting a small tmpfs needs root");
            return;
        }
        if (!dir_.isValid()) {
            why_ = QStringLiteral("no temporary folder for the mount");
            return;
        }
        const QByteArray at = QFile::encodeName(dir_.path());
        if (::mount("tmpfs", at.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0) {
            why_ = QStringLiteral("mounting a tmpfs failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        mounted_ = true;
    }
    ~FullDisk()
    {
        if (!mounted_)
            return;
        const QByteArray at = QFile::encodeName(dir_.path());
        if (::umount2(at.constData(), 0) != 0)
            ::umount2(at.constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Mounted() const { return mounted_; }
    // Why there is no full disk to test on.
    std::string Why() const { return why_.toStdString(); }
    QString Folder() const { return dir_.path(); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    // The names of the files on the disk, sorted.
    QStringList Files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Takes every free byte into a filler file; true when the disk then
    // refuses more.
    bool Fill() const
    {
        const int fd =
            ::open(QFile::encodeName(Path(QLatin1String(FillerName))).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        static const char chunk[4096] = {};
        ssize_t n = 0;
        do {
            n = ::write(fd, chunk, sizeof chunk);
        } while (n > 0 || (n < 0 && errno == EINTR));
        const bool full = errno == ENOSPC;
        // A single byte more must not fit either: the chunks may have left a
        // part of a page.
        while (full && ::write(fd, chunk, 1) == 1) {
        }
        ::close(fd);
        return full;
    }
    void Free() const { QFile::remove(Path(QLatin1String(FillerName))); }

private:
    QTemporaryDir dir_;
    QString why_;
    bool mounted_ = false;
};

// While it lives, this process cannot make a file longer than `bytes`; the
// write that would fails with EFBIG instead of raising SIGXFSZ. Nothing may
// be logged to a file in its lifetime, so tests collect what they saw and
// assert after it has gone.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &oldAction_);
        ::getrlimit(RLIMIT_FSIZE, &oldLimit_);
        rlimit limit = oldLimit_;
        limit.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
        ::sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Active() const { return active_; }

private:
    struct sigaction oldAction_ {};
    rlimit oldLimit_{};
    bool active_ = false;
};

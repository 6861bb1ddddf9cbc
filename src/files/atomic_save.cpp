#include "files/atomic_save.h"

#include "files/regular_files.h"

#include <QSaveFile>
#include <cerrno>
#include <memory>
#include <ostream>
#include <streambuf>
#include <unistd.h>

namespace {

// Collects what the stream writes in a buffer of its own and passes it on
// to the temporary file, which is opened unbuffered: so every byte reaches
// the file system while the save can still fail, and a full disk is seen
// at the write that meets it, not in a flush that nobody checks. A short
// write counts as a failure: the rest never arrives.
class SaveFileBuffer : public std::streambuf {
public:
    explicit SaveFileBuffer(QSaveFile& file) : file_(file), buffer_(std::make_unique<char[]>(BufferSize))
    {
        setp(buffer_.get(), buffer_.get() + BufferSize);
    }

    // False once any write fell short; the file is then incomplete.
    bool Failed() const { return failed_; }

protected:
    int_type overflow(int_type ch) override
    {
        if (!WriteThrough())
            return traits_type::eof();
        if (traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::not_eof(ch);
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
        return ch;
    }
    int sync() override { return WriteThrough() ? 0 : -1; }

private:
    static constexpr std::ptrdiff_t BufferSize = 64 * 1024;

    bool WriteThrough()
    {
        const std::ptrdiff_t pending = pptr() - pbase();
        if (pending > 0 && !failed_)
            failed_ = file_.write(pbase(), pending) != pending;
        setp(buffer_.get(), buffer_.get() + BufferSize);
        return !failed_;
    }

    QSaveFile& file_;
    std::unique_ptr<char[]> buffer_;
    bool failed_ = false;
};

// Puts the temporary file's content on the disk before it replaces the
// target; a rename over the old file with the new content still in flight
// could leave neither after a crash. A file system that cannot sync at all
// is no reason to refuse the save.
bool SyncToDisk(QSaveFile& file)
{
    const int fd = file.handle();
    if (fd < 0)
        return false;
    while (::fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        return errno == EINVAL || errno == ENOTSUP;
    }
    return true;
}

}  // namespace

bool SaveAtomically(const QString& path, const std::function<bool(std::ostream&)>& write)
{
    // A FIFO, a device or a folder at the path is not the old version of a
    // file: the rename would put a plain file in its place.
    if (!SaveTargetRefusal(path).isEmpty())
        return false;
    QSaveFile file(path);
    // Writing straight into the target would lose it on a failure, so a
    // folder without room for the temporary file fails the save instead.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    SaveFileBuffer buffer(file);
    std::ostream out(&buffer);
    const bool complete =
        write(out) && out.flush() && !buffer.Failed() && file.error() == QFileDevice::NoError && SyncToDisk(file);
    if (!complete) {
        // The temporary file goes; the target was never touched.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

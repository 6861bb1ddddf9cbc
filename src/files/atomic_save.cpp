#include "files/atomic_save.h"

#include <QSaveFile>
#include <ostream>
#include <streambuf>

namespace {

// Passes what the stream writes on to the temporary file; a failed write
// puts the stream into its failed state.
class SaveFileBuffer : public std::streambuf {
public:
    explicit SaveFileBuffer(QSaveFile& file) : file_(file) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        const qint64 written = file_.write(s, n);
        return written < 0 ? 0 : std::streamsize(written);
    }
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return file_.write(&c, 1) == 1 ? ch : traits_type::eof();
    }
    int sync() override { return file_.error() == QFileDevice::NoError ? 0 : -1; }

private:
    QSaveFile& file_;
};

}  // namespace

bool SaveAtomically(const QString& path, const std::function<bool(std::ostream&)>& write)
{
    QSaveFile file(path);
    // Writing straight into the target would lose it on a failure, so a
    // folder without room for the temporary file fails the save instead.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    SaveFileBuffer buffer(file);
    std::ostream out(&buffer);
    const bool complete = write(out) && out.flush() && file.error() == QFileDevice::NoError;
    if (!complete) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Reads and saves meet only regular files: a FIFO, a device or a folder
// where a spectrum or a save's target should be is refused, at once and
// untouched, in the window's operations as in the CLI's.
#include "files/atomic_save.h"
#include "files/regular_files.h"
#include "files/spectrum_exports.h"
#include "files/spectrum_files.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray Name(const QString& path) { return QFile::encodeName(path); }

struct Node {
    mode_t type = 0;
    dev_t device = 0;
    bool operator==(const Node&) const = default;
};
Node NodeAt(const QString& path)
{
    struct stat st {};
    if (::lstat(Name(path).constData(), &st) != 0)
        return {};
    return {mode_t(st.st_mode & S_IFMT), S_ISCHR(st.st_mode) ? st.st_rdev : 0};
}

class NonRegularFiles : public testing::Test {
protected:
    QTemporaryDir dir;
    bool device = false;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void SetUp() override
    {
        ASSERT_EQ(0, ::mkfifo(Name(Path("fifo")).constData(), 0644));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        ASSERT_EQ(0, ::symlink(Name(Path("fifo")).constData(), Name(Path("link-to-fifo")).constData()));
        // A copy of the full device, where root may make one.
        device = ::geteuid() == 0 && ::mknod(Name(Path("full")).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    }
    // Everything in the folder, special files and hidden ones included.
    QStringList Entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                          QDir::Name);
    }
    QStringList Odd() const
    {
        QStringList odd = {Path("fifo"), Path("folder"), Path("link-to-fifo")};
        if (device)
            odd << Path("full");
        return odd;
    }
    // Runs a read with a generous bound on a hang: a read still waiting in
    // a FIFO then gets a writer that closes at once, so it ends.
    template <typename Result>
    Result Bounded(const QString& path, std::function<Result()> read, bool* hung)
    {
        auto running = std::async(std::launch::async, read);
        *hung = running.wait_for(std::chrono::seconds(30)) != std::future_status::ready;
        if (*hung) {
            const int writer = ::open(Name(path).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        return running.get();
    }
};

}  // namespace

TEST_F(NonRegularFiles, ReadingRefusesThemWithoutWaiting)
{
    for (const QString& path : Odd()) {
        const std::string what = path.toStdString();
        bool hung = false;
        QString why;
        const auto bytes = Bounded<std::optional<std::string>>(
            path, [&] { return ReadRegularFile(path, &why); }, &hung);
        EXPECT_FALSE(hung) << what;
        EXPECT_FALSE(bytes) << what;
        EXPECT_TRUE(why.endsWith(QLatin1String(", not a regular file"))) << what << ": " << why.toStdString();

        // "&Read", "ReadSpec", "BG File" and the remembered background.
        const auto state = std::make_unique<AcquisitionState>();
        state->McaSpectrum[5] = 77;
        const ReadOutcome read = Bounded<ReadOutcome>(
            path, [&] { return ReadSpectrumFile(*state, path, SpectrumSource::Mem2); }, &hung);
        EXPECT_FALSE(hung) << what;
        EXPECT_EQ(ReadOutcome::NotRead, read) << what;
        EXPECT_EQ(QString::fromLatin1(ReadErrorMessage), state->Readouts.Edit1) << what;
        EXPECT_EQ(77, state->McaSpectrum[5]) << what;
        state->BgFileName = path;
        state->BgLoaded = 1;
        EXPECT_FALSE(Bounded<bool>(path, [&] { return ReloadRememberedBackground(*state); }, &hung)) << what;
        EXPECT_FALSE(hung) << what;
    }
    EXPECT_EQ(QStringLiteral("a folder, not a regular file"),
              [&] { QString why; ReadRegularFile(Path("folder"), &why); return why; }());
    if (!device)
        GTEST_SKIP() << "checked on a FIFO, a folder and a link; a character device needs root to make";
}

TEST_F(NonRegularFiles, SavesRefuseThemAndLeaveThemAsTheyWere)
{
    QStringList expected = Entries();
    for (const QString& path : Odd()) {
        expected << QFileInfo(path).fileName() + QStringLiteral(".csv");
        const std::string what = path.toStdString();
        const Node before = NodeAt(path);
        EXPECT_FALSE(SaveTargetRefusal(path).isEmpty()) << what;
        bool wrote = false;
        EXPECT_FALSE(SaveAtomically(path, [&](std::ostream& out) { wrote = true; return bool(out << "x"); }))
            << what;
        EXPECT_FALSE(wrote) << what << ": nothing is made to be thrown away";
        const auto state = std::make_unique<AcquisitionState>();
        const std::function<bool()> saves[] = {
            [&] { return SaveShownSpectrum(*state, path); },
            [&] { return SaveTextDump(*state, path); },
        };
        for (const auto& save : saves) {
            state->Readouts.Edit1.clear();
            EXPECT_FALSE(save()) << what;
            EXPECT_EQ(QString::fromLatin1(WriteErrorMessage), state->Readouts.Edit1) << what;
        }
        // "E&xport..." names its format by the suffix; the links say .csv.
        const QString csv = path + QStringLiteral(".csv");
        ASSERT_EQ(0, ::symlink(Name(path).constData(), Name(csv).constData())) << what;
        EXPECT_FALSE(ExportShownSpectrum(*state, csv)) << what;
        EXPECT_TRUE(QFileInfo(csv).isSymLink()) << what;
        EXPECT_TRUE(before == NodeAt(path)) << what << ": replaced";
    }
    expected.sort();
    EXPECT_EQ(expected, Entries()) << "no temporary file is left";
    if (!device)
        GTEST_SKIP() << "checked on a FIFO, a folder and a link; a character device needs root to make";
}

// Through a symlink to a regular file the save replaces that file and
// keeps the link; a dangling link makes the file it names.
TEST_F(NonRegularFiles, ASaveThroughALinkWritesTheFileItPointsAt)
{
    {
        QFile old(Path("old.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ASSERT_TRUE(QFile::link(Path("old.txt"), Path("link.txt")));
    ASSERT_TRUE(QFile::link(Path("new.txt"), Path("dangling.txt")));
    for (const char* link : {"link.txt", "dangling.txt"}) {
        EXPECT_TRUE(SaveAtomically(Path(link), [](std::ostream& out) { return bool(out << "new"); })) << link;
        EXPECT_TRUE(QFileInfo(Path(link)).isSymLink()) << link;
        QFile f(Path(link));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << link;
        EXPECT_EQ(QByteArray("new"), f.readAll()) << link;
    }
}

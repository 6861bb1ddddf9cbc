// Paths that are not plain files with plain names: FIFOs, devices and
// folders where a spectrum or an output should be, names that are no
// UTF-8, and paths of every length, in every command alike.
#include "cli/child_process.h"
#include "cli/cli_fixture.h"
#include "files/spectrum_files.h"

#include <QDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// What kind of thing is at a path, without following a link.
struct Node {
    bool exists = false;
    mode_t type = 0;
    dev_t device = 0;
    bool operator==(const Node&) const = default;
};
Node NodeAt(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, mode_t(st.st_mode & S_IFMT), S_ISCHR(st.st_mode) ? st.st_rdev : 0};
}

class SpecialPaths : public testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void SetUp() override
    {
        for (const char* name : {"sample.dat", "background.dat"}) {
            const CliRun r = SimulateSample(Path(name), "60");
            ASSERT_EQ(0, r.Code) << r.Err;
        }
        ASSERT_EQ(0, ::mkfifo(QFile::encodeName(Path("fifo")).constData(), 0644));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    }
    // A copy of the system's "full" device, where root may make one.
    bool MakeFullDevice(const QString& path) const
    {
        return ::geteuid() == 0 &&
               ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    }
};

}  // namespace

// A FIFO without a writer once held every reading command in open() for
// good; a folder was taken as a short file by some.
TEST_F(SpecialPaths, ReadingRefusesAFifoOrAFolderAtOnce)
{
    const std::string sample = Bytes(Path("sample.dat")), bg = Bytes(Path("background.dat"));
    for (const auto& [name, kind] : {std::pair{"fifo", "a FIFO, not a regular file"},
                                     std::pair{"folder", "a folder, not a regular file"}}) {
        const std::string odd = Bytes(Path(name)), out = Bytes(Path("out.spe"));
        const std::vector<std::vector<std::string>> commands = {
            {"info", odd},
            {"info", odd, "--json"},
            {"dump", odd},
            {"dump", odd, "-o", out},
            {"activity", "--background", bg, odd},
            {"activity", "--background", odd, sample},
            {"convert", odd, "--to", "spe", "-o", out},
        };
        for (const auto& args : commands) {
            std::string what;
            for (const std::string& a : args)
                what += a + ' ';
            const ChildOutcome o = RunCliProgram(args);
            ASSERT_TRUE(o.Started) << what;
            EXPECT_FALSE(o.Hung) << what << "still ran at the bound";
            EXPECT_EQ(1, o.Code) << what << o.Err;
            EXPECT_NE(std::string::npos, o.Err.find(odd + ": " + kind)) << what << " said: " << o.Err;
            EXPECT_EQ("", o.Out) << what;
            EXPECT_FALSE(QFile::exists(Path("out.spe"))) << what;
        }
    }
}

// Outputs onto something that is not a regular file were replaced by a
// file, /dev/full itself included; now they are refused, before any work.
TEST_F(SpecialPaths, AnOutputThatIsNoRegularFileIsRefusedAndStays)
{
    const QString sample = Path("sample.dat");
    const bool device = MakeFullDevice(Path("full"));
    ASSERT_EQ(0, ::symlink(QFile::encodeName(Path("fifo")).constData(),
                           QFile::encodeName(Path("link-to-fifo")).constData()));
    QStringList targets = {Path("fifo"), Path("folder"), Path("link-to-fifo")};
    if (device)
        targets << Path("full");
    const struct {
        const char* what;
        QStringList args;  // the target follows
    } commands[] = {
        {"dump", {"dump", sample, "-o"}},
        {"convert", {"convert", sample, "--to", "csv", "-o"}},
        {"simulate", {"simulate", "--scene", "background", "--preset", "60", "-o"}},
        {"acquire", {"acquire", "--simulate", "--preset", "0.5", "-o"}},
    };
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                                           QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& target : targets) {
        const Node before = NodeAt(target);
        const QString link = QFileInfo(target).isSymLink() ? QFileInfo(target).symLinkTarget() : QString();
        for (const auto& c : commands) {
            const CliRun r = RunTool(QStringList(c.args) << target);
            const std::string what = std::string(c.what) + " -o " + target.toStdString();
            EXPECT_EQ(1, r.Code) << what << r.Err;
            EXPECT_NE(std::string::npos, r.Err.find("not a regular file; nothing is written there"))
                << what << " said: " << r.Err;
            EXPECT_TRUE(before == NodeAt(target)) << what << ": replaced";
            if (!link.isEmpty()) {
                EXPECT_EQ(link, QFileInfo(target).symLinkTarget()) << what;
            }
        }
    }
    EXPECT_EQ(entries, QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                                  QDir::NoDotAndDotDot, QDir::Name))
        << "no file beside them";
    if (!device)
        GTEST_SKIP() << "checked on a FIFO, a folder and a link; a character device needs root to make";
}

// A symlink to a regular file: the file it points at takes the output and
// the link stays a link.
TEST_F(SpecialPaths, ALinkToARegularFileHasThatFileReplaced)
{
    ASSERT_TRUE(QFile::copy(Path("sample.dat"), Path("pointed.dat")));
    ASSERT_TRUE(QFile::link(Path("pointed.dat"), Path("link.dat")));
    const CliRun r = RunTool({QStringLiteral("convert"), Path("sample.dat"), QStringLiteral("--to"),
                              QStringLiteral("csv"), QStringLiteral("-o"), Path("link.dat")});
    ASSERT_EQ(0, r.Code) << r.Err;
    EXPECT_TRUE(QFileInfo(Path("link.dat")).isSymLink());
    EXPECT_TRUE(FileBytes(Path("pointed.dat")).startsWith("Channel,"));
}

// Names are passed through as UTF-8 or refused; a name that is no UTF-8
// used to become U+FFFD, so two names wrote one file.
TEST_F(SpecialPaths, ANameThatIsNoUtf8IsRefusedNotMangled)
{
    const std::string folder = Bytes(dir.path());
    // An existing file under such a name, made outside the toolkit.
    const std::string cafe = folder + "/caf\xe9.dat";
    ASSERT_EQ(0, std::system(("cp '" + Bytes(Path("sample.dat")) + "' '" + cafe + "'").c_str()));
    const QStringList before = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    const std::vector<std::vector<std::string>> commands = {
        {"simulate", "--scene", "sample", "--preset", "60", "-o", folder + "/run-\xe9.dat"},
        {"simulate", "--scene", "sample", "--preset", "60", "-o", folder + "/run-\xfc.dat"},
        {"info", cafe},
        {"convert", Bytes(Path("sample.dat")), "--to", "spe", "-o", folder + "/x\xff.spe"},
        {"acquire", "--simulate", "--preset", "0.5", "--comment", "caf\xe9", "-o", folder + "/ok.dat"},
    };
    for (const auto& args : commands) {
        const ChildOutcome o = RunCliProgram(args);
        ASSERT_TRUE(o.Exited) << args.back();
        EXPECT_EQ(1, o.Code) << o.Err;
        EXPECT_NE(std::string::npos, o.Err.find("is not UTF-8 text")) << o.Err;
        // The argument as given, its bytes beyond ASCII written out.
        EXPECT_NE(std::string::npos, o.Err.find(args.back() == folder + "/ok.dat" ? "caf\\xe9" : "\\x")) << o.Err;
        EXPECT_EQ(before, QDir(dir.path()).entryList(QDir::Files, QDir::Name)) << "nothing written";
    }
    // A UTF-8 name is the name given, byte for byte.
    const ChildOutcome o = RunCliProgram(
        {"simulate", "--scene", "sample", "--preset", "60", "-o", folder + "/caf\xc3\xa9-\xe2\x82\xac.dat"});
    EXPECT_EQ(0, o.Code) << o.Err;
    EXPECT_EQ(0, ::access((folder + "/caf\xc3\xa9-\xe2\x82\xac.dat").c_str(), F_OK));
}

// One rule for every command: paths of up to 255 characters are taken for
// reading and writing, longer ones refused with the same message.
TEST_F(SpecialPaths, EveryCommandTakesPathsUpToTheSameLength)
{
    // A folder deep enough that its files' paths have exactly the length wanted.
    const auto pathOfLength = [this](int length, const char* suffix) {
        QString folder = dir.path();
        const int room = length - int(std::strlen(suffix)) - 1;
        while (folder.size() + 1 + 100 < room)
            folder += QLatin1Char('/') + QString(99, QLatin1Char('d'));
        folder += QLatin1Char('/') + QString(room - folder.size() - 1, QLatin1Char('e'));
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + QLatin1String(suffix);
        EXPECT_EQ(length, path.size());
        return path;
    };
    for (const int length : {MaxPathLength, MaxPathLength + 1}) {
        const bool taken = length <= MaxPathLength;
        const QString spectrum = pathOfLength(length, "s.dat"), out = pathOfLength(length, "o.csv");
        // The spectrum to read is put there by the test when its path is too long for the tool.
        ASSERT_TRUE(QFile::copy(Path("sample.dat"), spectrum));
        const QString sample = Path("sample.dat"), bg = Path("background.dat");
        const QList<QStringList> commands = {
            {"simulate", "--scene", "sample", "--preset", "60", "-o", out},
            {"info", spectrum},
            {"dump", spectrum},
            {"dump", sample, "-o", out},
            {"activity", "--background", bg, spectrum},
            {"activity", "--background", spectrum, sample},
            {"convert", spectrum, "--to", "n42", "-o", Path("x.n42")},
            {"convert", sample, "--to", "csv", "-o", out},
            {"acquire", "--simulate", "--preset", "0.5", "-o", out},
        };
        for (const QStringList& args : commands) {
            QFile::remove(out);
            QFile::remove(Path("x.n42"));
            const CliRun r = RunTool(args);
            const std::string what = std::to_string(length) + ": " + args.first().toStdString();
            if (taken) {
                EXPECT_EQ(0, r.Code) << what << " said: " << r.Err;
            } else {
                EXPECT_EQ(1, r.Code) << what;
                EXPECT_NE(std::string::npos, r.Err.find("Error ! File Name too long (256 characters; paths may have up "
                                                        "to 255)"))
                    << what << " said: " << r.Err;
                EXPECT_EQ("", r.Out) << what;
                EXPECT_FALSE(QFile::exists(out)) << what;
                EXPECT_FALSE(QFile::exists(Path("x.n42"))) << what;
            }
        }
    }
}

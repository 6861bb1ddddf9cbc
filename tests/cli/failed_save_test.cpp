/*
 * These tests run every file-writing tool command onto a good old.dat that the command cannot save
 * over, and check four things: it exits with 1, it prints its own error text, it leaves old.dat
 * unchanged byte for byte, and it leaves no extra file beside it. SetUp makes the source spectrum
 * and old.dat by simulation. Commands gives each command's arguments up to "-o", so RunOnto can
 * append the target, run the tool and capture the exit, the target's bytes and the folder listing.
 * ExpectFailedAndKept compares that capture with the old bytes and a listing taken before any run.
 * Saves fail either on a full disk, where the test is skipped if it cannot be mounted, or under a
 * 4096-byte file size limit.
 */
#include "cli/cli_fixture.h"
#include "support/full_disk.h"

#include <QDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Every command that writes a file, each onto a good old.dat it must keep
// when the save fails; acquire is measured against the built-in analyser.
struct WritingCommand {
    // Label put in front of every failure message for this command.
    const char* what;
    QStringList args;  // the output comes after "-o"
    // Text the command's stderr must contain; it differs between commands.
    const char* says;
};

class FailedSave : public testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray old;

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void SetUp() override
    {
        // A measured spectrum as the source of the conversions, and the
        // good file of 9216 bytes that a failed save must keep.
        for (const char* name : {"source.dat", "old.dat"}) {
            // Both files come from the same simulation with preset 600, so old.dat is a complete,
            // valid spectrum.
            const CliRun r = SimulateSample(Path(name), "600");
            ASSERT_EQ(0, r.Code) << r.Err;
        }
        old = FileBytes(Path("old.dat"));
        // 9216 bytes is more than the 4096-byte limit used below, so writing a whole file under
        // that limit must fail.
        ASSERT_EQ(9216, old.size());
    }
    std::vector<WritingCommand> Commands(bool withAcquire) const
    {
        const QString source = Path("source.dat");
        std::vector<WritingCommand> commands = {
            {"simulate", {"simulate", "--scene", "background", "--preset", "60", "-o"}, "File Write Error !"},
            {"convert to CSV", {"convert", source, "--to", "csv", "-o"}, "cannot be written"},
            {"convert to SPE", {"convert", source, "--to", "spe", "-o"}, "cannot be written"},
            {"dump", {"dump", source, "-o"}, "File Write Error !"},
        };
        // Only the full-disk test passes true, so acquire is never run under the file size limit.
        if (withAcquire)
            commands.push_back({"acquire", {"acquire", "--simulate", "--preset", "0.5", "-o"}, "File Write Error !"});
        return commands;
    }
};

struct Outcome {
    CliRun run;
    QByteArray target;
    QStringList files;
};

Outcome RunOnto(const WritingCommand& c, const QString& target)
{
    Outcome o;
    o.run = RunTool(QStringList(c.args) << target);
    o.target = FileBytes(target);
    // Hidden files are listed so that a leftover dot-named temporary file would be seen, and names
    // are sorted so the listing compares as a plain list.
    o.files = QFileInfo(target).dir().entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return o;
}

void ExpectFailedAndKept(const WritingCommand& c, const Outcome& o, const QByteArray& old, const QStringList& before)
{
    EXPECT_EQ(1, o.run.Code) << c.what << " said: " << o.run.Err;
    EXPECT_NE(std::string::npos, o.run.Err.find(c.says)) << c.what << " said: " << o.run.Err;
    EXPECT_EQ(old, o.target) << c.what << ": the old file, byte for byte (" << o.target.size() << " bytes)";
    // The listing taken before the run must equal the one after it, so any partial or temporary
    // output makes the test fail.
    EXPECT_EQ(before, o.files) << c.what << ": no temporary file is left";
}

}  // namespace

TEST_F(FailedSave, OntoAFullDiskEveryCommandFailsAndKeepsTheOldFile)
{
    FullDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    // The target is written onto the small disk before Fill, so the good file is already in place
    // when no room is left.
    const QString target = disk.Path(QStringLiteral("old.dat"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.size(), f.write(old));
    }
    ASSERT_TRUE(disk.Fill());
    // The listing is taken after Fill, so the filler file is part of the expected listing.
    const QStringList before = disk.Files();
    for (const WritingCommand& c : Commands(true))
        ExpectFailedAndKept(c, RunOnto(c, target), old, before);
}

// Without root: the kernel cuts the writes short at a file size limit.
TEST_F(FailedSave, WhenAWriteFailsEveryCommandFailsAndKeepsTheOldFile)
{
    const QString target = Path("old.dat");
    // Taken before any run: source.dat and old.dat from SetUp.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const std::vector<WritingCommand> commands = Commands(false);
    std::vector<Outcome> outcomes;
    bool limited = false;
    {
        // The limit lasts only for this block, so the tool runs happen under it and the checks
        // below run with it lifted.
        const FileSizeLimit limit(4096);
        limited = limit.Active();
        for (const WritingCommand& c : commands)
            outcomes.push_back(RunOnto(c, target));
    }
    ASSERT_TRUE(limited) << "the file size limit could not be set";
    for (size_t i = 0; i < commands.size(); ++i)
        ExpectFailedAndKept(commands[i], outcomes[i], old, before);
}

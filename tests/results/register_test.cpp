#include "results/example_record.h"
#include "results/result_recorder.h"
#include "results/result_text.h"
#include "results/register_fixture.h"
#include "support/spawn.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>

namespace {

class Register : public RegisterCase {};

TEST_P(Register, KeepsEveryFieldAsWritten)
{
    ResultsRegister reg(location);
    ResultRecord first = Made(QStringLiteral("S-0042"));
    // A recalculation naming the record it replaces; no limits at all, no
    // date, no calibration.
    ResultRecord second = Made(QStringLiteral("Ω-probe 7"), 3);
    second.Replaces = first.Uuid;
    second.AcquiredAt.clear();
    second.SampleComment.clear();  // empty, not absent
    second.Calibrated = false;
    second.CalibrationGain = second.CalibrationOffset = 0;
    second.CalibrationUnit.clear();
    for (ResultRow& row : second.Rows)
        row.DecisionThreshold = row.DetectionLimit = std::nullopt, row.BelowDetectionLimit = std::nullopt;
    second.Rows[2].Activity = -0.1;

    ASSERT_TRUE(reg.Add(first)) << reg.Error().toStdString();
    ASSERT_TRUE(reg.Add(second)) << reg.Error().toStdString();
    EXPECT_GT(first.Number, 0);
    EXPECT_GT(second.Number, first.Number);

    // Read back by a register opened anew, by number and by uuid.
    ResultsRegister again(location);
    for (const ResultRecord& written : {first, second}) {
        const auto byNumber = again.Find(QString::number(written.Number));
        ASSERT_TRUE(byNumber) << again.Error().toStdString();
        EXPECT_EQ(written, *byNumber) << ResultText(*byNumber).toStdString();
        const auto byUuid = again.Find(written.Uuid.toUpper());
        ASSERT_TRUE(byUuid) << again.Error().toStdString();
        EXPECT_EQ(written, *byUuid);
    }
    EXPECT_FALSE(again.Find(QStringLiteral("999999")));
    EXPECT_TRUE(again.Error().isEmpty()) << "none found is no failure";
}

TEST_P(Register, SampleIdIsTextNeverStatement)
{
    const QString hostile = QStringLiteral("x'); DROP TABLE results; --");
    ResultsRegister reg(location);
    ResultRecord r = Made(hostile);
    ASSERT_TRUE(reg.Add(r)) << reg.Error().toStdString();
    ResultRecord other = Made(QStringLiteral("x"));
    ASSERT_TRUE(reg.Add(other));

    ResultFilter f;
    f.SampleId = hostile;
    const auto found = reg.List(f);
    ASSERT_TRUE(found) << reg.Error().toStdString();
    ASSERT_EQ(1u, found->size());
    EXPECT_EQ(hostile, found->front().SampleId);
    const auto all = reg.List({});
    ASSERT_TRUE(all) << "the table is still there: " << reg.Error().toStdString();
    EXPECT_EQ(2u, all->size());
}

TEST_P(Register, ListsNewestFirstByTimeSampleAndActivity)
{
    ResultsRegister reg(location);
    const QDateTime day = QDateTime(QDate(2026, 3, 7), QTime(0, 0), QTimeZone::utc());
    // Added out of their order in time: the list sorts by when they were made.
    const struct {
        const char* sample;
        int hour;       // on 2026-03-07, or the next day from 24 on
        double cs137;
    } made[] = {{"A", 10, 5.0}, {"B", 8, 50.0}, {"A", 30, 120.5}, {"C", 23, 99.9}};
    for (const auto& m : made) {
        ResultRecord r = Made(QString::fromLatin1(m.sample));
        r.RecordedAt = day.addSecs(m.hour * 3600);
        r.Rows[2].Activity = m.cs137;
        ASSERT_TRUE(reg.Add(r)) << reg.Error().toStdString();
    }
    auto samples = [&](const ResultFilter& f) {
        QStringList s;
        const auto records = reg.List(f);
        EXPECT_TRUE(records) << reg.Error().toStdString();
        for (const ResultRecord& r : records.value_or(std::vector<ResultRecord>{}))
            s << QStringLiteral("%1@%2").arg(r.SampleId).arg(r.RecordedAt.time().hour());
        return s.join(QLatin1Char(' ')).toStdString();
    };
    ResultFilter all;
    EXPECT_EQ("A@6 C@23 A@10 B@8", samples(all));
    ResultFilter a;
    a.SampleId = QStringLiteral("A");
    EXPECT_EQ("A@6 A@10", samples(a));
    ResultFilter above;
    above.AboveRow = NuclideRow(QStringLiteral("cs-137"));
    above.AboveActivity = 50.0;  // above, not at
    EXPECT_EQ("A@6 C@23", samples(above));
    ResultFilter newest;
    newest.Limit = 1;
    EXPECT_EQ("A@6", samples(newest));
}

// --since and --until take the time the register took a record, not the
// station's clock: a record made by a clock an hour behind is still found
// among the records of the last minutes, and days are whole UTC days of it.
TEST_P(Register, TimeFiltersTakeTheRegistersOwnTime)
{
    ResultsRegister reg(location);
    ResultRecord behind = Made(QStringLiteral("behind"));
    behind.RecordedAt = behind.RecordedAt.addSecs(-3600);  // a clock set back by an hour
    ASSERT_TRUE(reg.Add(behind)) << reg.Error().toStdString();
    const QDateTime taken = behind.Link.InsertedAt;
    ASSERT_TRUE(taken.isValid());
    auto count = [&](const ResultFilter& f) {
        const auto records = reg.List(f);
        EXPECT_TRUE(records) << reg.Error().toStdString();
        return records ? int(records->size()) : -1;
    };
    const struct {
        const char* what;
        QDateTime since, until;
        int found;
    } cases[] = {
        {"the last minutes", taken.addSecs(-300), {}, 1},
        {"up to the minute before", {}, taken.addSecs(-60), 0},
        {"from the minute after", taken.addSecs(60), {}, 0},
        {"a window around it", taken.addSecs(-60), taken.addSecs(60), 1},
        {"until the very time (before, not at)", {}, taken, 0},
    };
    for (const auto& c : cases) {
        ResultFilter f;
        f.Since = c.since;
        f.Until = c.until;
        EXPECT_EQ(c.found, count(f)) << c.what;
    }
    EXPECT_EQ(1, count(DayFilter({}, taken.date(), taken.date()))) << "the day it was taken";
    EXPECT_EQ(0, count(DayFilter({}, taken.date().addDays(1), {})));
}

// Two programs at once, each adding a thousand records, each in its own
// transaction: all 2,000 are there, each once.
TEST_P(Register, TwoProgramsWritingAtOnceLoseAndDoubleNothing)
{
    // The register made first, so both programs meet an existing layout
    // and go straight to their records.
    {
        ResultsRegister reg(location);
        ASSERT_TRUE(reg.Open()) << reg.Error().toStdString();
    }
    constexpr int Count = 1000;
    std::vector<pid_t> writers;
    for (const char* tag : {"first", "second"}) {
        const pid_t pid = Spawn({TOLVANE_RESULTS_WRITER, LocationText(location).toStdString(),
                                 DataFolder().toStdString(), std::to_string(Count), tag},
                                {{STDERR_FILENO, dir.filePath(QString::fromLatin1(tag) + ".err").toStdString(),
                                  O_WRONLY | O_CREAT | O_TRUNC}});
        ASSERT_GT(pid, 0);
        writers.push_back(pid);
    }
    for (size_t i = 0; i < writers.size(); ++i) {
        int status = 0;
        ASSERT_EQ(writers[i], ::waitpid(writers[i], &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << FileText(dir.filePath(i == 0 ? "first.err" : "second.err"));
    }
    ResultsRegister reg(location);
    const auto all = reg.List({});
    ASSERT_TRUE(all) << reg.Error().toStdString();
    EXPECT_EQ(size_t(2 * Count), all->size());
    std::set<QString> samples, uuids;
    std::set<qint64> numbers;
    for (const ResultRecord& r : *all) {
        samples.insert(r.SampleId);
        uuids.insert(r.Uuid);
        numbers.insert(r.Number);
    }
    EXPECT_EQ(size_t(2 * Count), samples.size());
    EXPECT_EQ(size_t(2 * Count), uuids.size());
    EXPECT_EQ(size_t(2 * Count), numbers.size());
    EXPECT_TRUE(samples.count(QStringLiteral("first-0")) && samples.count(QStringLiteral("second-999")));
    EXPECT_TRUE(ResultSpool(SpoolFolderFor(DataFolder(), location.Describe())).Empty());
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Backends, Register, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

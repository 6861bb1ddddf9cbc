#include "cli/child_process.h"
#include "cli/cli_fixture.h"
#include "cli/cli_measure.h"
#include "cli/cli_monitor.h"
#include "device/sim_process.h"
#include "device/link_worker.h"
#include "device/simulated_bridge.h"
#include "results/result_recorder.h"
#include "support/full_disk.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

namespace {

using Duration = TimeSource::Duration;

Duration At(double seconds)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

// The station's clock in a test: the simulated analyser's own time, moved
// on only by the station's waits, with things that happen at set times (a
// cable pulled, a disk filled, the stop).
class ScriptedTime final : public TimeSource {
public:
    explicit ScriptedTime(std::shared_ptr<ManualTimeSource> time) : time_(std::move(time)) {}
    Duration Now() const override { return time_->Now(); }
    void SleepUntil(Duration t) override
    {
        time_->SleepUntil(t);
        while (!events_.empty() && events_.begin()->first <= time_->Now()) {
            const auto what = events_.begin()->second;
            events_.erase(events_.begin());
            what();
        }
    }
    void On(double seconds, std::function<void()> what) { events_.emplace(At(seconds), std::move(what)); }

private:
    std::shared_ptr<ManualTimeSource> time_;
    std::multimap<Duration, std::function<void()>> events_;
};

// The wall clock that goes with it: 08:00 UTC when the analyser was made.
class ScriptedWall final : public Clock {
public:
    explicit ScriptedWall(const ManualTimeSource& time) : time_(time) {}
    static QDateTime Base() { return QDateTime(QDate(2026, 12, 13), QTime(8, 0), QTimeZone::utc()); }
    QDateTime Now() const override { return Base().addMSecs(time_.Now().count() / 1000 + shiftMs_); }
    // The system's clock set back or forward by this much.
    void Shift(qint64 ms) { shiftMs_ += ms; }

private:
    const ManualTimeSource& time_;
    qint64 shiftMs_ = 0;
};

// One monitoring station on the simulated analyser in simulated time,
// recording into an SQLite register of its own.
class MonitorStation : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        backgroundDir = new QTemporaryDir;
        const CliRun made = RunTool({QStringLiteral("simulate"), QStringLiteral("--scene"), QStringLiteral("background"),
                                     QStringLiteral("--preset"), QStringLiteral("3600"), QStringLiteral("--seed"),
                                     QStringLiteral("12"), QStringLiteral("-o"), BackgroundPath()});
        ASSERT_EQ(0, made.Code) << made.Err;
    }
    static void TearDownTestSuite() { delete backgroundDir; }
    static QString BackgroundPath() { return backgroundDir->filePath(QStringLiteral("background.dat")); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        CliStopRequested().store(false);
        settings.Background = BackgroundPath();
        settings.IntervalSeconds = 600;
        settings.OutDir = dir.filePath(QStringLiteral("out"));
        settings.Json = true;
        // In simulated time the station counts thousands of times faster
        // than the register takes its records in real time: a wait told
        // after 30 s of the station's time would be told at every record.
        settings.HangDeadline = std::chrono::hours(24);
        location.Type = RegisterLocation::Kind::Sqlite;
        location.SqlitePath = dir.filePath(QStringLiteral("results.sqlite"));
    }
    void TearDown() override { CliStopRequested().store(false); }

    // Runs the station on `schedule` until the stop at `stopAt` seconds.
    void Run(const SceneSchedule& schedule, double stopAt, std::function<void()> beforeRecord = {},
             SimulatedSetUp setUp = {})
    {
        ASSERT_TRUE(QDir().mkpath(settings.OutDir));
        time.On(stopAt, [] { CliStopRequested().store(true); });
        auto bridge = std::make_unique<SimulatedBridge>(manual, schedule, 7, setUp);
        analyser = bridge.get();
        LinkWorker link(std::move(bridge));
        ResultRecorder recorder(location, dir.filePath(QStringLiteral("data")));
        ScriptedWall wall(*manual);
        this->wall = &wall;
        std::ostringstream out, err;
        code = RunMonitor(settings, link, recorder, {time, wall}, out, err, std::move(beforeRecord));
        this->wall = nullptr;
        runningAtEnd = analyser->Analyser().Running();
        analyser = nullptr;  // gone with the link
        errText = err.str();
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            if (!settings.Json) {
                textLines.push_back(QString::fromStdString(line));
                continue;
            }
            const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
            ASSERT_TRUE(doc.isObject()) << "one JSON object per line: " << line;
            intervals.push_back(doc.object());
        }
    }

    // Seconds from the analyser's start to an interval's start.
    static qint64 StartOf(const QJsonObject& interval)
    {
        return ScriptedWall::Base().secsTo(
            QDateTime::fromString(interval[QStringLiteral("start")].toString(), Qt::ISODate));
    }
    static QJsonObject Row(const QJsonObject& interval, int row)
    {
        return interval[QStringLiteral("rows")].toArray()[row].toObject();
    }

    // The intervals' records, oldest first; with `events`, those of what
    // befell the station (its starts and stops, intervals lost to a crash),
    // which have no spectrum.
    std::vector<ResultRecord> Records(bool events = false)
    {
        ResultsRegister reg(location);
        auto listed = reg.List({});
        EXPECT_TRUE(listed) << reg.Error().toStdString();
        std::vector<ResultRecord> records;
        for (const ResultRecord& r : listed.value_or(std::vector<ResultRecord>{}))
            if ((r.Channels == 0) == events)
                records.push_back(r);
        std::reverse(records.begin(), records.end());  // oldest first
        return records;
    }

    static inline QTemporaryDir* backgroundDir = nullptr;
    QTemporaryDir dir;
    MonitorSettings settings;
    RegisterLocation location;
    std::shared_ptr<ManualTimeSource> manual = std::make_shared<ManualTimeSource>();
    ScriptedTime time{manual};
    SimulatedBridge* analyser = nullptr;  // owned by the link, while the station runs
    ScriptedWall* wall = nullptr;         // while the station runs
    bool runningAtEnd = false;            // the analyser, when the station ended
    int code = -1;
    std::string errText;
    std::vector<QJsonObject> intervals;
    std::vector<QString> textLines;  // without --json
};

TEST_F(MonitorStation, AlarmWhenTheSceneTurnsContaminatedClearedWhenItTurnsBack)
{
    // Intervals start about every 600 s; the changes fall 10 s before the
    // ends of the third and the sixth, which the few seconds of the new
    // scene leave below the limit.
    constexpr double Change = 1790, Back = 3590;
    settings.Limits = {{2, 20.0}, {3, 5000.0}};  // Cs-137 and K-40
    const QString alarms = dir.filePath(QStringLiteral("alarms.txt"));
    settings.AlarmCommand = QStringLiteral(
                                "printf '%s|%s|%s|%s|%s|%s\\n' \"$TOLVANE_NUCLIDE\" \"$TOLVANE_ACTIVITY\" "
                                "\"$TOLVANE_UNCERTAINTY\" \"$TOLVANE_LIMIT\" \"$TOLVANE_INTERVAL_START\" "
                                "\"$TOLVANE_FILE\" >> '%1'")
                                .arg(alarms);
    Run({{0, SimulatedScene::Background}, {Change, SimulatedScene::Sample}, {Back, SimulatedScene::Background}},
        4500);
    ASSERT_EQ(0, code) << errText;
    ASSERT_EQ(8u, intervals.size()) << errText;

    const QJsonObject* raising = nullptr;
    for (const QJsonObject& i : intervals) {
        const qint64 start = StartOf(i);
        const QJsonObject cs137 = Row(i, 2);
        const std::string name = "interval at " + std::to_string(start) + " s";
        if (!i[QStringLiteral("complete")].toBool()) {
            EXPECT_EQ(&i, &intervals.back()) << name << ": only the one the stop ended is incomplete";
            EXPECT_TRUE(i[QStringLiteral("incomplete_reason")].toString().startsWith(QStringLiteral("stopped at")));
            EXPECT_FALSE(cs137[QStringLiteral("alarm_raised")].toBool() || cs137[QStringLiteral("alarm_cleared")].toBool())
                << name << ": an incomplete interval neither raises nor clears";
            continue;
        }
        EXPECT_NEAR(600.0, i[QStringLiteral("real_time_s")].toDouble(), 1e-9) << name;
        if (start + 1 + 600 <= Change) {
            EXPECT_EQ(QStringLiteral("below"), cs137[QStringLiteral("verdict")].toString()) << name;
            EXPECT_FALSE(i[QStringLiteral("alarm")].toBool()) << name;
        } else if (start >= Change && start + 1 + 600 <= Back) {
            EXPECT_EQ(QStringLiteral("alarm"), cs137[QStringLiteral("verdict")].toString()) << name;
            EXPECT_TRUE(cs137[QStringLiteral("alarm")].toBool()) << name;
            if (!raising) {
                raising = &i;
                EXPECT_TRUE(cs137[QStringLiteral("alarm_raised")].toBool())
                    << name << ": the first interval wholly after the change raises it";
            }
        } else if (start >= Back) {
            EXPECT_TRUE(cs137[QStringLiteral("confidently_below")].toBool()) << name;
            EXPECT_FALSE(cs137[QStringLiteral("alarm")].toBool()) << name;
            EXPECT_TRUE(cs137[QStringLiteral("alarm_cleared")].toBool())
                << name << ": cleared at the first one confidently below";
        }
        EXPECT_EQ(QStringLiteral("real numbers"), i[QStringLiteral("background_scaling")].toString()) << name;
        EXPECT_EQ(QStringLiteral("below"), Row(i, 3)[QStringLiteral("verdict")].toString()) << name << " K-40";
    }
    ASSERT_TRUE(raising);
    const int raisedCount = int(std::count_if(intervals.begin(), intervals.end(), [](const QJsonObject& i) {
        return Row(i, 2)[QStringLiteral("alarm_raised")].toBool();
    }));
    EXPECT_EQ(1, raisedCount) << "raised once, held through the contaminated intervals";
    EXPECT_EQ(1, std::count_if(intervals.begin(), intervals.end(), [](const QJsonObject& i) {
                  return Row(i, 2)[QStringLiteral("alarm_cleared")].toBool();
              }));

    // The command ran once, with the raising interval's figures.
    const QStringList ran = QString::fromUtf8(FileBytes(alarms)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(1, ran.size()) << FileBytes(alarms).toStdString() << errText;
    const QStringList v = ran[0].split(QLatin1Char('|'));
    ASSERT_EQ(6, v.size());
    const QJsonObject cs137 = Row(*raising, 2);
    EXPECT_EQ(QStringLiteral("Cs-137"), v[0]);
    EXPECT_DOUBLE_EQ(cs137[QStringLiteral("activity")].toDouble(), v[1].toDouble());
    // The standard uncertainty the row was judged with, not the table's "+/-".
    EXPECT_DOUBLE_EQ(cs137[QStringLiteral("standard_uncertainty")].toDouble(), v[2].toDouble());
    EXPECT_GT(v[2].toDouble(), cs137[QStringLiteral("uncertainty")].toDouble());
    EXPECT_GT(v[1].toDouble(), 20 + 1.645 * v[2].toDouble());
    EXPECT_EQ(QStringLiteral("20"), v[3]);
    EXPECT_EQ((*raising)[QStringLiteral("start")].toString(), v[4]);
    EXPECT_EQ((*raising)[QStringLiteral("file")].toString(), v[5]);
    EXPECT_TRUE(QFileInfo(v[5]).isAbsolute());

    // Every interval is in the register, made by monitoring, the alarm and
    // its command in the raising one's note.
    const std::vector<ResultRecord> records = Records();
    ASSERT_EQ(intervals.size(), records.size());
    for (std::size_t n = 0; n < records.size(); ++n) {
        EXPECT_EQ(QStringLiteral("monitoring"), records[n].Origin);
        EXPECT_EQ(intervals[n][QStringLiteral("record")].toString(), records[n].Uuid);
        EXPECT_EQ(!intervals[n][QStringLiteral("complete")].toBool(), records[n].Incomplete);
        EXPECT_EQ(QFileInfo(intervals[n][QStringLiteral("file")].toString()).absoluteFilePath(), records[n].SamplePath);
        // The limits in force, the verdicts and the interval as columns,
        // not only in the note.
        EXPECT_EQ(intervals[n][QStringLiteral("start")].toString(),
                  records[n].IntervalStart.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")))
            << "record " << n;
        EXPECT_GT(records[n].IntervalEnd, records[n].IntervalStart) << "record " << n;
        EXPECT_FALSE(records[n].AnalyserSerial.isEmpty()) << "record " << n;
        for (int row = 0; row < 4; ++row) {
            const QJsonObject shown = Row(intervals[n], row);
            EXPECT_EQ(shown[QStringLiteral("verdict")].toString(), records[n].Verdicts[size_t(row)])
                << "record " << n << " row " << row;
            EXPECT_EQ(shown.contains(QStringLiteral("limit")), records[n].Limits[size_t(row)].has_value())
                << "record " << n << " row " << row;
            if (shown.contains(QStringLiteral("limit"))) {
                EXPECT_EQ(shown[QStringLiteral("limit")].toDouble(), *records[n].Limits[size_t(row)])
                    << "record " << n << " row " << row;
            }
        }
        EXPECT_EQ(ActivityFactor[0].K40, float(records[n].FactorK40.value_or(0))) << "record " << n;
    }
    for (const ResultRecord& r : records)
        EXPECT_TRUE(r.Note.contains(QStringLiteral("background scaled in real numbers"))) << r.Note.toStdString();
    const ResultRecord& raised = records[std::size_t(raising - intervals.data())];
    EXPECT_TRUE(raised.Note.contains(QStringLiteral("Cs-137 ALARM raised"))) << raised.Note.toStdString();
    EXPECT_TRUE(raised.Note.contains(QStringLiteral("alarm command for Cs-137 exited with 0"))) << raised.Note.toStdString();
}

TEST_F(MonitorStation, AnIntervalWithoutItsLinkIsIncompleteAndTheNextIsClean)
{
    // The cable is pulled 50 s into the second interval and plugged in
    // again long after it should have ended.
    time.On(650, [this] { analyser->SetFault(SimulatedFault::Unplugged); });
    time.On(1900, [this] { analyser->SetFault(SimulatedFault::None); });
    Run({{0, SimulatedScene::Background}}, 2550);
    ASSERT_EQ(0, code) << errText;
    ASSERT_EQ(4u, intervals.size()) << errText;

    EXPECT_TRUE(intervals[0][QStringLiteral("complete")].toBool());
    const QJsonObject& cut = intervals[1];
    EXPECT_FALSE(cut[QStringLiteral("complete")].toBool());
    EXPECT_TRUE(cut[QStringLiteral("incomplete_reason")].toString().contains(QStringLiteral("link was lost")))
        << cut[QStringLiteral("incomplete_reason")].toString().toStdString();
    EXPECT_NEAR(50, cut[QStringLiteral("real_time_s")].toDouble(), 1.5) << "the real time it reached";
    const QJsonObject& next = intervals[2];
    EXPECT_TRUE(next[QStringLiteral("complete")].toBool());
    EXPECT_NEAR(600.0, next[QStringLiteral("real_time_s")].toDouble(), 1e-9);
    EXPECT_GE(StartOf(next), 1900) << "started once the analyser was back";
    EXPECT_FALSE(intervals[3][QStringLiteral("complete")].toBool()) << "the one the stop ended";

    const std::vector<ResultRecord> records = Records();
    ASSERT_EQ(4u, records.size());
    const std::vector<bool> incomplete{false, true, false, true};
    for (std::size_t n = 0; n < records.size(); ++n)
        EXPECT_EQ(incomplete[n], records[n].Incomplete) << "record " << n;
    EXPECT_NEAR(cut[QStringLiteral("real_time_s")].toDouble(), records[1].SampleRealSeconds, 1e-9);
    EXPECT_TRUE(records[1].Note.contains(QStringLiteral("link was lost"))) << records[1].Note.toStdString();
    EXPECT_TRUE(QString::fromStdString(errText).contains(QStringLiteral("link to the analyser is lost"))) << errText;
    EXPECT_TRUE(QString::fromStdString(errText).contains(QStringLiteral("answers again"))) << errText;
}

// The analyser loses its power with the cable: back, it has forgotten its
// run and its set-up.
TEST_F(MonitorStation, AnIntervalTheAnalyserRestartedInIsIncompleteAndTheNextIsSetUpAgain)
{
    time.On(650, [this] { analyser->SetFault(SimulatedFault::Unplugged); });
    time.On(660, [this] {
        analyser->Analyser().Restart();
        analyser->Analyser().Answer("$M8;");  // a set-up other than the station's
    });
    time.On(700, [this] { analyser->SetFault(SimulatedFault::None); });
    Run({{0, SimulatedScene::Background}}, 1400);
    ASSERT_EQ(0, code) << errText;
    ASSERT_EQ(4u, intervals.size()) << errText;  // the last one ended by the stop
    const QJsonObject& restarted = intervals[1];
    EXPECT_FALSE(restarted[QStringLiteral("complete")].toBool());
    EXPECT_TRUE(restarted[QStringLiteral("incomplete_reason")].toString().startsWith(
        QStringLiteral("the analyser restarted")))
        << restarted[QStringLiteral("incomplete_reason")].toString().toStdString();
    EXPECT_NEAR(50, restarted[QStringLiteral("real_time_s")].toDouble(), 1.5);
    const QJsonObject& next = intervals[2];
    EXPECT_TRUE(next[QStringLiteral("complete")].toBool());
    EXPECT_NEAR(600.0, next[QStringLiteral("real_time_s")].toDouble(), 1e-9);
    EXPECT_GE(StartOf(next), 700);
    std::ifstream saved(QFile::encodeName(next[QStringLiteral("file")].toString()).toStdString(), std::ios::binary);
    const DatReadResult file = ReadDatFile(saved);
    std::int64_t upper = 0;  // channels the analyser counts only when set up for 2048 again
    for (int c = 1024; c < 2048; ++c)
        upper += file.Counts[std::size_t(c)];
    EXPECT_GT(upper, 1000) << "the set-up was sent again";
}

TEST_F(MonitorStation, AFullDiskStopsWithExitOneAfterRecordingWhatItCould)
{
    FullDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    settings.OutDir = disk.Folder();
    time.On(700, [&] { ASSERT_TRUE(disk.Fill()); });
    Run({{0, SimulatedScene::Background}}, 5000);
    EXPECT_EQ(1, code);
    EXPECT_TRUE(QString::fromStdString(errText).contains(QStringLiteral("monitoring stops"))) << errText;
    ASSERT_EQ(1u, intervals.size()) << "the interval saved before the disk was full";
    EXPECT_EQ(1u, Records().size());
    const QStringList files = disk.Files();
    EXPECT_EQ((QStringList{QFileInfo(intervals[0][QStringLiteral("file")].toString()).fileName(),
                           QString::fromLatin1(FullDisk::FillerName)}),
              files)
        << "nothing half-written is left";
    EXPECT_FALSE(runningAtEnd) << "the analyser is stopped";
}

// The program itself, stopped by SIGTERM as systemd stops a service.
TEST_F(MonitorStation, SigtermSavesTheIntervalUnderWayAsIncompleteAndExitsZero)
{
    ChildProcess running(ProgramArgs(
        QStringLiteral(TOLVANE_CLI_PROGRAM),
        {QStringLiteral("monitor"), QStringLiteral("--simulate=background"), QStringLiteral("--background"),
         BackgroundPath(), QStringLiteral("--interval"), QStringLiteral("600"), QStringLiteral("--out"),
         settings.OutDir, QStringLiteral("--results"), location.SqlitePath, QStringLiteral("--json")}));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    running.Send(SIGTERM);
    const ChildOutcome cli = running.Finish(std::chrono::seconds(30));
    ASSERT_TRUE(cli.Exited) << "ended by itself, not by the signal";
    EXPECT_EQ(0, cli.Code) << cli.Err;
    const QJsonObject line = QJsonDocument::fromJson(QByteArray::fromStdString(cli.Out)).object();
    EXPECT_FALSE(line[QStringLiteral("complete")].toBool()) << cli.Out;
    EXPECT_GT(line[QStringLiteral("real_time_s")].toDouble(), 0.5) << cli.Out;
    EXPECT_TRUE(QFileInfo::exists(line[QStringLiteral("file")].toString())) << cli.Out;
    const std::vector<ResultRecord> records = Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_TRUE(records[0].Incomplete);
}

// Over a terminal, as hardware is driven: tolvane-sim's clock sixty times
// faster, so ten-second intervals pass in a sixth of a second each (the
// station still asks once a second of its own).
TEST_F(MonitorStation, CountsIntervalAfterIntervalOverATerminal)
{
    SimProcess sim({"--speed=60", "--seed=9", "--latency=16", "--scene=background"});
    ASSERT_TRUE(sim.Ready());
    ChildProcess running(ProgramArgs(
        QStringLiteral(TOLVANE_CLI_PROGRAM),
        {QStringLiteral("monitor"), QStringLiteral("--port"), QString::fromStdString(sim.Link()),
         QStringLiteral("--background"), BackgroundPath(), QStringLiteral("--interval"), QStringLiteral("10"),
         QStringLiteral("--out"), settings.OutDir, QStringLiteral("--results"), location.SqlitePath,
         QStringLiteral("--limit"), QStringLiteral("Cs-137=1000"), QStringLiteral("--json")}));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    running.Send(SIGINT);
    const ChildOutcome cli = running.Finish(std::chrono::seconds(30));
    ASSERT_TRUE(cli.Exited);
    EXPECT_EQ(0, cli.Code) << cli.Err;
    std::istringstream lines(cli.Out);
    std::vector<QJsonObject> seen;
    for (std::string line; std::getline(lines, line);)
        seen.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    ASSERT_GE(seen.size(), 3u) << cli.Out << cli.Err;
    for (std::size_t n = 0; n + 1 < seen.size(); ++n) {
        EXPECT_TRUE(seen[n][QStringLiteral("complete")].toBool()) << n;
        EXPECT_NEAR(10.0, seen[n][QStringLiteral("real_time_s")].toDouble(), 1e-9) << n;
        EXPECT_EQ(QStringLiteral("below"), Row(seen[n], 2)[QStringLiteral("verdict")].toString()) << n;
    }
    // The one the stop ended has a result unless the stop came before
    // the analyser had counted at all.
    const auto results = std::count_if(seen.begin(), seen.end(),
                                       [](const QJsonObject& i) { return i.contains(QStringLiteral("rows")); });
    EXPECT_GE(results, std::ptrdiff_t(seen.size()) - 1);
    EXPECT_EQ(std::size_t(results), Records().size());
    EXPECT_EQ(seen.size(), std::size_t(QDir(settings.OutDir).entryList(QDir::Files).size()));
}

// An interval cut short while the contaminated sample is in is above the
// limit, but it is not judged: it raises nothing, and its line says so
// rather than "below the limits". The next clean interval raises the alarm.
TEST_F(MonitorStation, AnIncompleteIntervalAboveTheLimitIsNotJudged)
{
    settings.Limits = {{2, 20.0}};
    settings.Json = false;
    time.On(650, [this] { analyser->SetFault(SimulatedFault::Unplugged); });
    time.On(1500, [this] { analyser->SetFault(SimulatedFault::None); });
    Run({{0, SimulatedScene::Background}, {100, SimulatedScene::Sample}}, 2200);
    ASSERT_EQ(0, code) << errText;
    ASSERT_EQ(4u, textLines.size()) << errText;
    // The first: background, then the sample for most of it: a clean
    // interval at about 80 Bq/Kg, which raises the alarm.
    EXPECT_TRUE(textLines[0].contains(QStringLiteral("Cs-137 ALARM raised"))) << textLines[0].toStdString();
    // The second lost its link 50 s in, with the sample in.
    const QString& cut = textLines[1];
    EXPECT_TRUE(cut.contains(QStringLiteral("INCOMPLETE"))) << cut.toStdString();
    EXPECT_TRUE(cut.contains(QStringLiteral("Cs-137 ALARM (limit 20 Bq/Kg)"))) << cut.toStdString();
    EXPECT_FALSE(cut.contains(QStringLiteral("cleared"))) << cut.toStdString();
    EXPECT_FALSE(cut.contains(QStringLiteral("below the limits"))) << cut.toStdString();
    // The station did not count while the link was lost, from the end of
    // the cut interval (its time to wait for the link over) to the next
    // start: the gap is told.
    EXPECT_TRUE(textLines[2].contains(QStringLiteral("not counting for"))) << textLines[2].toStdString();
    const std::vector<ResultRecord> records = Records();
    ASSERT_EQ(4u, records.size());
    EXPECT_TRUE(records[2].Note.contains(QStringLiteral("the station did not count from"))) << records[2].Note.toStdString();
}

// Before any alarm: an interval cut short above the limit says it is not judged.
TEST_F(MonitorStation, AnIncompleteFirstIntervalAboveTheLimitSaysItIsNotJudged)
{
    settings.Limits = {{2, 20.0}};
    settings.Json = false;
    time.On(300, [this] { analyser->SetFault(SimulatedFault::Unplugged); });
    time.On(700, [this] { analyser->SetFault(SimulatedFault::None); });
    Run({{0, SimulatedScene::Sample}}, 800);
    ASSERT_EQ(0, code) << errText;
    ASSERT_GE(textLines.size(), 1u) << errText;
    const QString& cut = textLines[0];
    EXPECT_TRUE(cut.contains(QStringLiteral("INCOMPLETE"))) << cut.toStdString();
    EXPECT_TRUE(cut.contains(QStringLiteral("Cs-137 above the limit (incomplete interval, not judged)")))
        << cut.toStdString();
    EXPECT_FALSE(cut.contains(QStringLiteral("below the limits"))) << cut.toStdString();
    EXPECT_FALSE(cut.contains(QStringLiteral("ALARM"))) << cut.toStdString();
}

// Counting never waits for the rest. Two alarm commands wait for a file
// made only once the station has counted on two intervals past the alarm,
// and the register does not answer the next record until the station has
// counted on further still: were either waited for, neither would ever
// come (each gives up after 30 s of real time, and the test fails). Intervals keep
// starting as the last one ends, and the hang is told and recorded.
TEST_F(MonitorStation, CountingNeverWaitsForTheRegisterOrTheAlarmCommand)
{
    settings.Limits = {{2, 20.0}, {0, 20.0}};  // Cs-137 and Cs-All raise at once
    settings.AlarmTimeLimit = std::chrono::seconds(60);
    settings.HangDeadline = std::chrono::seconds(30);
    const QString go = dir.filePath(QStringLiteral("go"));
    const QString alarms = dir.filePath(QStringLiteral("alarms.txt"));
    settings.AlarmCommand = QStringLiteral("i=0; while [ ! -e '%1' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; "
                                           "[ -e '%1' ] && echo \"$TOLVANE_NUCLIDE\" >> '%2'")
                                .arg(go, alarms);
    std::atomic<bool> released{false};
    std::atomic<int> records{0};
    // The alarm's file appears once the station counts past 2000 s, more
    // than two intervals after the first one raised the alarms.
    time.On(2000, [&] { QFile(go).open(QIODevice::WriteOnly); });
    // The register is held at the second record until 2900 s.
    time.On(2900, [&] { released = true; });
    Run({{0, SimulatedScene::Sample}}, 3100, [&] {
        if (records++ == 1)
            for (int i = 0; i < 300 && !released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    ASSERT_EQ(0, code) << errText;
    EXPECT_TRUE(released) << "the register was answered only after the station counted on without it";
    ASSERT_EQ(6u, intervals.size()) << errText;
    for (std::size_t n = 1; n < intervals.size(); ++n) {
        const qint64 planned = StartOf(intervals[n - 1]) + 600;
        EXPECT_LE(StartOf(intervals[n]), planned + 1) << "interval " << n << " started on time";
        EXPECT_FALSE(intervals[n].contains(QStringLiteral("gap_before"))) << n;
    }
    // Both commands ran, at once, and found the file.
    const QStringList ran = QString::fromUtf8(FileBytes(alarms)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(2, ran.size()) << FileBytes(alarms).toStdString();
    EXPECT_TRUE(ran.contains(QStringLiteral("Cs-All")) && ran.contains(QStringLiteral("Cs-137")))
        << FileBytes(alarms).toStdString();
    // The hang was told when it passed its deadline, and recorded.
    EXPECT_TRUE(QString::fromStdString(errText).contains(QStringLiteral("has waited"))) << errText;
    const std::vector<ResultRecord> kept = Records();
    ASSERT_EQ(intervals.size(), kept.size());
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [](const ResultRecord& r) {
        return r.Note.contains(QStringLiteral("recording was held for"));
    }));
}

// A station killed mid-interval and started again: its state, as it was
// on disk at the moment of the kill, is what the second start finds. The
// interval under way is recorded as incomplete with when the station
// stopped, the alarm raised before stays raised without a second command,
// and every start and the stop are in the register.
TEST_F(MonitorStation, AfterACrashTheLostIntervalIsRecordedAndRaisedAlarmsStay)
{
    settings.Limits = {{2, 20.0}};
    const QString alarms = dir.filePath(QStringLiteral("alarms.txt"));
    settings.AlarmCommand = QStringLiteral("echo \"$TOLVANE_NUCLIDE\" >> '%1'").arg(alarms);
    const QString state = QDir(settings.OutDir).filePath(QStringLiteral(".state/station-state.json"));
    const QString atTheKill = dir.filePath(QStringLiteral("state-at-the-kill.json"));
    // 935 s: the second interval under way, the state written last at about
    // 930 s, and the first interval's alarm in it (written before its
    // command runs, which the worker beside the counting may not have come
    // to yet in the little real time this takes).
    time.On(935, [&] {
        for (int i = 0; i < 100 && !QFile::exists(alarms); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(QFile::copy(state, atTheKill));
    });
    Run({{0, SimulatedScene::Sample}}, 1000);
    ASSERT_EQ(0, code) << errText;
    ASSERT_TRUE(QFile::exists(atTheKill));
    ASSERT_TRUE(Row(intervals[0], 2)[QStringLiteral("alarm_raised")].toBool());

    // The second life finds the state of the kill.
    ASSERT_TRUE(QFile::remove(state));
    ASSERT_TRUE(QFile::copy(atTheKill, state));
    intervals.clear();
    CliStopRequested().store(false);
    const double restart = manual->Now().count() / 1e6;
    Run({{0, SimulatedScene::Sample}}, restart + 700);
    ASSERT_EQ(0, code) << errText;
    ASSERT_GE(intervals.size(), 1u);
    EXPECT_TRUE(Row(intervals[0], 2)[QStringLiteral("alarm")].toBool()) << "still raised";
    EXPECT_FALSE(Row(intervals[0], 2)[QStringLiteral("alarm_raised")].toBool()) << "not raised a second time";
    EXPECT_EQ(QStringList{QStringLiteral("Cs-137")},
              QString::fromUtf8(FileBytes(alarms)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        << "the command ran once";
    EXPECT_TRUE(QString::fromStdString(errText).contains(QStringLiteral("stay raised: Cs-137"))) << errText;

    const std::vector<ResultRecord> events = Records(true);
    QStringList notes;
    for (const ResultRecord& e : events)
        notes << e.Note.section(QLatin1Char(':'), 0, 0);
    // First life: start, (stop); second life: the lost interval, start, stop.
    EXPECT_EQ((QStringList{QStringLiteral("the station started"), QStringLiteral("the station stopped, as it was asked to"),
                           QStringLiteral("incomplete"), QStringLiteral("the station started"),
                           QStringLiteral("the station stopped, as it was asked to")}),
              notes);
    ASSERT_EQ(5u, events.size());
    const ResultRecord& lost = events[2];
    EXPECT_TRUE(lost.Incomplete);
    EXPECT_TRUE(lost.Note.contains(QStringLiteral("the station stopped at 2026-12-13T08:15:"))) << lost.Note.toStdString();
    EXPECT_EQ(ScriptedWall::Base().addSecs(600), lost.IntervalStart.addMSecs(-lost.IntervalStart.time().msec()));
    EXPECT_TRUE(events[3].Note.contains(QStringLiteral("stay raised: Cs-137"))) << events[3].Note.toStdString();
}

// The same with the program itself, killed with SIGKILL over a terminal
// (tolvane-sim sixty times faster: a 600-s interval lasts ten seconds).
TEST_F(MonitorStation, KilledWithSigkillAndStartedAgain)
{
    SimProcess sim({"--speed=60", "--seed=5", "--scene=sample"});
    ASSERT_TRUE(sim.Ready());
    const QString alarms = dir.filePath(QStringLiteral("alarms.txt"));
    const QStringList args{QStringLiteral("monitor"), QStringLiteral("--port"), QString::fromStdString(sim.Link()),
                           QStringLiteral("--background"), BackgroundPath(), QStringLiteral("--interval"),
                           QStringLiteral("600"), QStringLiteral("--out"), settings.OutDir, QStringLiteral("--results"),
                           location.SqlitePath, QStringLiteral("--limit"), QStringLiteral("Cs-137=40"),
                           QStringLiteral("--alarm-command"),
                           QStringLiteral("echo \"$TOLVANE_NUCLIDE\" >> '%1'").arg(alarms), QStringLiteral("--json"),
                           QStringLiteral("--state"), dir.filePath(QStringLiteral("state"))};
    {
        ChildProcess first(ProgramArgs(QStringLiteral(TOLVANE_CLI_PROGRAM), args));
        for (int i = 0; i < 300 && !QFile::exists(alarms); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!QFile::exists(alarms)) {
            first.Send(SIGKILL);
            const ChildOutcome o = first.Finish(std::chrono::seconds(10));
            FAIL() << "the first interval raised no alarm: " << o.Out << o.Err;
        }
        std::this_thread::sleep_for(std::chrono::seconds(4));  // well into the second interval
        first.Send(SIGKILL);
        const ChildOutcome killed = first.Finish(std::chrono::seconds(10));
        EXPECT_EQ(SIGKILL, killed.Signal);
    }
    ChildProcess second(ProgramArgs(QStringLiteral(TOLVANE_CLI_PROGRAM), args));
    std::this_thread::sleep_for(std::chrono::seconds(14));  // one whole interval and a little
    second.Send(SIGTERM);
    const ChildOutcome stopped = second.Finish(std::chrono::seconds(30));
    ASSERT_TRUE(stopped.Exited) << stopped.Err;
    EXPECT_EQ(0, stopped.Code) << stopped.Err;
    EXPECT_NE(std::string::npos, stopped.Err.find("stay raised: Cs-137")) << stopped.Err;
    EXPECT_EQ(QStringList{QStringLiteral("Cs-137")},
              QString::fromUtf8(FileBytes(alarms)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        << "the command ran once";
    std::istringstream lines(stopped.Out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << stopped.Err;
    const QJsonObject first = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    EXPECT_TRUE(Row(first, 2)[QStringLiteral("alarm")].toBool()) << line;
    EXPECT_FALSE(Row(first, 2)[QStringLiteral("alarm_raised")].toBool()) << line;

    const std::vector<ResultRecord> events = Records(true);
    QStringList notes;
    for (const ResultRecord& e : events)
        notes << e.Note.section(QLatin1Char(':'), 0, 0);
    EXPECT_EQ((QStringList{QStringLiteral("the station started"), QStringLiteral("incomplete"),
                           QStringLiteral("the station started"), QStringLiteral("the station stopped, as it was asked to")}),
              notes);
    if (events.size() == 4) {
        EXPECT_TRUE(events[1].Note.contains(QStringLiteral("the station stopped at"))) << events[1].Note.toStdString();
        EXPECT_TRUE(events[1].Incomplete);
    }
}

// A register that cannot be reached at the start: the station does not
// start, unless told the spool is fine.
TEST_F(MonitorStation, ARegisterUnreachableAtTheStartStopsItUnlessSpoolOk)
{
    const QStringList args{QStringLiteral("monitor"), QStringLiteral("--simulate"), QStringLiteral("--background"),
                           BackgroundPath(), QStringLiteral("--interval"), QStringLiteral("600"),
                           QStringLiteral("--out"), settings.OutDir, QStringLiteral("--results"),
                           QStringLiteral("postgresql:///nosuchdb?host=") + dir.filePath(QStringLiteral("no-server"))};
    const CliRun refused = RunTool(args);
    EXPECT_EQ(1, refused.Code) << refused.Err;
    EXPECT_NE(std::string::npos, refused.Err.find("cannot be reached")) << refused.Err;
    EXPECT_NE(std::string::npos, refused.Err.find("--spool-ok")) << refused.Err;
    EXPECT_TRUE(QDir(settings.OutDir).entryList(QDir::Files).isEmpty()) << "nothing was counted";

    ChildProcess spooling(ProgramArgs(QStringLiteral(TOLVANE_CLI_PROGRAM), args + QStringList{QStringLiteral("--spool-ok")}));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    spooling.Send(SIGTERM);
    const ChildOutcome ran = spooling.Finish(std::chrono::seconds(30));
    ASSERT_TRUE(ran.Exited) << ran.Err;
    EXPECT_EQ(0, ran.Code) << ran.Err;
    EXPECT_NE(std::string::npos, ran.Err.find("warning: the results register")) << ran.Err;
}

// Technical alarms go through the alarm command with TOLVANE_ALARM_KIND and
// are cleared through the clear command: the clock set back two minutes,
// the cable pulled for longer than a minute, and so no interval completed
// for two intervals; each cleared when it is over.
TEST_F(MonitorStation, TechnicalAlarmsAreRaisedAndClearedThroughTheCommands)
{
    const QString log = dir.filePath(QStringLiteral("commands.txt"));
    settings.AlarmCommand =
        QStringLiteral("echo \"$TOLVANE_ALARM_KIND $TOLVANE_ALARM_STATE\" >> '%1'").arg(log);
    settings.ClearCommand = settings.AlarmCommand;
    time.On(300, [this] { wall->Shift(-120000); });
    time.On(650, [this] { analyser->SetFault(SimulatedFault::Unplugged); });
    time.On(1900, [this] { analyser->SetFault(SimulatedFault::None); });
    Run({{0, SimulatedScene::Background}}, 2550);
    ASSERT_EQ(0, code) << errText;
    QStringList ran = QString::fromUtf8(FileBytes(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ran.sort();  // each ran on a thread of its own
    EXPECT_EQ((QStringList{QStringLiteral("clock cleared"), QStringLiteral("clock raised"),
                           QStringLiteral("link-lost cleared"), QStringLiteral("link-lost raised"),
                           QStringLiteral("no-data cleared"), QStringLiteral("no-data raised")}),
              ran);
    for (const char* said : {"technical alarm clock raised: the clock stepped back",
                             "technical alarm link-lost raised", "technical alarm no-data raised",
                             "technical alarm no-data cleared"})
        EXPECT_NE(std::string::npos, errText.find(said)) << said << "\n" << errText;
    const std::vector<ResultRecord> records = Records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const ResultRecord& r) {
        return r.Note.contains(QStringLiteral("technical alarm link-lost raised"));
    }));
}

TEST_F(MonitorStation, RefusesWhatCannotWork)
{
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(WriteSmallDat(notAFolder));  // a 512-channel spectrum
    const QStringList base{QStringLiteral("monitor"), QStringLiteral("--simulate"), QStringLiteral("--results"),
                           QStringLiteral("none")};
    const QString bg = BackgroundPath(), out = settings.OutDir;
    // A configuration file in place of the options; its interval too short.
    const QString config = dir.filePath(QStringLiteral("station.conf"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("# a station\nbackground = %1\n--out %2\ninterval=5\nlimit Cs-137=100\njson\n")
                       .arg(bg, out)
                       .toUtf8());
    }
    const QString badConfig = dir.filePath(QStringLiteral("bad.conf"));
    {
        QFile file(badConfig);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("interval 600\n= 5\n");
    }
    const struct {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{"--background", bg, "--out", out}, 2, "--interval is required"},
        {{"--background", bg, "--interval", "5", "--out", out}, 2, "--interval must be"},
        {{"--background", bg, "--interval", "600", "--out", out, "--limit", "Cs-999=3"}, 2, "no limit"},
        {{"--background", bg, "--interval", "600", "--out", out, "--limit", "cs-137=5", "--limit", "Cs-137=9"},
         2, "has a limit already"},
        {{"--background", bg, "--interval", "600", "--out", out, "--link-lost-after", "0"}, 2,
         "--link-lost-after must be"},
        {{"--background", bg, "--interval", "600", "--out", out, "--port", "/dev/null"}, 2, "exclude each other"},
        {{"--background", bg, "--interval", "600", "--out", out, "--latency-timer", "0"}, 2, "--latency-timer needs"},
        {{"--background", notAFolder, "--interval", "600", "--out", out}, 1, "512 channels"},
        {{"--background", bg, "--interval", "600", "--out", notAFolder + "/sub"}, 1, "cannot be made"},
        // A Cs-137 limit of 20 Bq/Kg against a detection limit of one 10-s
        // interval near 300.
        {{"--background", bg, "--interval", "10", "--out", out, "--limit", "Cs-137=20"}, 1,
         "below the detection limit of one interval"},
        {{"--background", bg, "--interval", "600", "--out", out, "--persist", "3/2", "--limit", "Cs-137=100"}, 2,
         "no persistence"},
        {{"--background", bg, "--interval", "600", "--out", out, "--clear-after", "2"}, 2, "goes with --limit"},
        {{"--config", dir.filePath("missing.conf")}, 2, "missing.conf"},
        {{"--config", config}, 2, "--interval must be"},
        {{"--config", badConfig}, 2, "bad.conf:2: \"= 5\" is no option"},
    };
    for (const auto& c : cases) {
        const CliRun r = RunTool(base + c.args);
        const std::string name = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(c.code, r.Code) << name;
        EXPECT_NE(std::string::npos, r.Err.find(c.says)) << name << ": " << r.Err;
    }
}

}  // namespace

// With a calibration profile every interval is worked out with it: each
// line names it, and the register's note keeps its name, SHA-256 and the
// sample's mass with every result.
TEST_F(MonitorStation, AProfileWorksOutEveryIntervalAndIsRecorded)
{
    CalibrationProfile p;
    p.Name = QStringLiteral("built-in as a profile");
    p.ReferenceMassKg = 1;
    p.Response = {{{1 / 1900.0, 0, 1 / 1900.0}, {1 / 106.73, 1 / 106.73, 0}, {1 / 160.12, 0, 0}}};
    settings.Profile = ProfileChoice{p, QStringLiteral("c0ffee"), 0.5, std::nullopt};
    Run({{0, SimulatedScene::Sample}}, 1300);
    ASSERT_EQ(0, code) << errText;
    ASSERT_GE(intervals.size(), 2u) << errText;
    const QJsonObject named = intervals[0][QStringLiteral("profile")].toObject();
    EXPECT_EQ(QStringLiteral("c0ffee"), named[QStringLiteral("sha256")].toString());
    EXPECT_EQ(0.5, named[QStringLiteral("mass_kg")].toDouble());
    // The sample scene's Cs-137 (100 Bq/Kg for the built-in factors' 1 kg)
    // read as if from half a kilogram.
    EXPECT_NEAR(200, Row(intervals[0], 2)[QStringLiteral("activity")].toDouble(), 60);
    const std::vector<ResultRecord> records = Records();
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(records[0].Note.startsWith(
        QStringLiteral("profile built-in as a profile (SHA-256 c0ffee), sample 0.5 kg, reference 1 kg, response ")))
        << records[0].Note.toStdString();
}

// With --stabilise a detector whose gain is 3 % high is held on the
// calibration's gain: each interval is re-binned by the running estimate's
// factor, which the line and the register's note carry.
TEST_F(MonitorStation, StabiliseHoldsAShiftedGainOnTheCalibration)
{
    SimulatedSetUp shifted;
    shifted.GainShiftPercent = 3;
    settings.Stabilise = GainStabilisation{};
    Run({{0, SimulatedScene::Sample}}, 1900, {}, shifted);
    ASSERT_EQ(0, code) << errText;
    ASSERT_GE(intervals.size(), 3u) << errText;
    for (const QJsonObject& interval : intervals)
        EXPECT_NEAR(interval[QStringLiteral("gain_factor")].toDouble(), 1 / 1.03, 0.002);
    const std::vector<ResultRecord> records = Records();
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(records[0].Note.contains(QStringLiteral("stabilised: sample gain +3."))) << records[0].Note.toStdString();
    EXPECT_EQ(std::string::npos, errText.find("technical alarm gain")) << errText;
}

// A gain beyond the bound is a technical alarm through the alarm command;
// the intervals are still worked out and recorded.
TEST_F(MonitorStation, AGainBeyondTheBoundRaisesTheGainAlarm)
{
    SimulatedSetUp shifted;
    shifted.GainShiftPercent = 3;
    settings.Stabilise = GainStabilisation{};
    settings.Stabilise->Bound = 0.02;
    const QString told = dir.filePath(QStringLiteral("told"));
    settings.AlarmCommand = QStringLiteral("echo \"$TOLVANE_ALARM_KIND $TOLVANE_ALARM_STATE\" >> '%1'").arg(told);
    Run({{0, SimulatedScene::Sample}}, 1900, {}, shifted);
    ASSERT_EQ(0, code) << errText;
    EXPECT_NE(std::string::npos, errText.find("technical alarm gain raised: the detector's gain is off by +3.")) << errText;
    QFile file(told);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << errText;
    EXPECT_EQ(1, QString::fromUtf8(file.readAll()).count(QStringLiteral("gain raised")));
    EXPECT_FALSE(Records().empty());
}

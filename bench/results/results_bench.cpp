#include "add_results.h"

#include "results/example_record.h"
#include "results/results_register.h"

#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

namespace {

RegisterLocation SqliteIn(const QTemporaryDir& dir)
{
    RegisterLocation l;
    l.Type = RegisterLocation::Kind::Sqlite;
    l.SqlitePath = dir.filePath(QStringLiteral("results.sqlite"));
    return l;
}

// One result added to an SQLite register as the programs add it: its own
// transaction, committed with SQLite's normal durability in WAL mode (the
// log synced at every commit), the register open already.
void BM_AddResultSqlite(benchmark::State& bench)
{
    QTemporaryDir dir;
    ResultsRegister reg(SqliteIn(dir));
    if (!reg.Open()) {
        bench.SkipWithError(reg.Error().toUtf8().constData());
        return;
    }
    AddResultsOneByOne(reg, bench);
}
BENCHMARK(BM_AddResultSqlite)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// `results list --sample-id` over 100,000 records, a lab's decades many
// times over: ten records of the sample asked for among them.
void BM_ListBySampleId100k(benchmark::State& bench)
{
    QTemporaryDir dir;
    ResultsRegister reg(SqliteIn(dir));
    constexpr int Records = 100000;
    {
        // Filled in one transaction: setting up is not what is measured.
        std::vector<ResultRecord> records(Records, ExampleRecord(QString()));
        StampRecord(records[0], ResultOrigin::Cli);
        for (int i = 0; i < Records; ++i) {
            ResultRecord& r = records[size_t(i)];
            r = records[0];
            r.Uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            r.SampleId = QStringLiteral("S-%1").arg(i % (Records / 10), 5, 10, QLatin1Char('0'));
            r.RecordedAt = records[0].RecordedAt.addSecs(60 * i);
        }
        if (!reg.AddAll(records)) {
            bench.SkipWithError(reg.Error().toUtf8().constData());
            return;
        }
    }
    ResultFilter filter;
    filter.SampleId = QStringLiteral("S-04711");
    for (auto _ : bench) {
        const auto found = reg.List(filter);
        if (!found || found->size() != 10) {
            bench.SkipWithError("the ten records of the sample are not found");
            return;
        }
        benchmark::DoNotOptimize(found->front().Number);
    }
}
BENCHMARK(BM_ListBySampleId100k)->Unit(benchmark::kMicrosecond);

}  // namespace

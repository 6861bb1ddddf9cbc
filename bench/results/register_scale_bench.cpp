// The register at the size of four years of one station recording every
// ten minutes (200,000 records), on SQLite and on PostgreSQL: the first
// page of `results list`, adding one result, and the audit of the whole
// chain. The registers are made once and kept in TOLVANE_BENCH_REGISTERS
// (an SQLite file) and in the database tolvane_bench_200k of the server
// whose socket folder TOLVANE_BENCH_PG_HOST names, so later runs and
// bench/results/register_scale.sh reuse them; without TOLVANE_BENCH_PG_HOST
// the PostgreSQL cases are skipped.
#include "add_results.h"

#include "results/example_record.h"
#include "results/result_chain.h"
#include "results/result_text.h"
#include "results/results_register.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

namespace {

constexpr int Records = 200000;

// The registers and their temporary folder, kept from one benchmark to the
// next, and let go while the application still stands (Qt SQL's
// connections cannot outlive it).
std::unique_ptr<ResultsRegister> registers[2];
std::unique_ptr<QTemporaryDir> temporary;
void LetGo()
{
    registers[0].reset();
    registers[1].reset();
    temporary.reset();
}

std::optional<RegisterLocation> Location(bool postgres, QString* why)
{
    RegisterLocation l;
    if (!postgres) {
        if (!temporary)
            temporary = std::make_unique<QTemporaryDir>();
        const QString folder = qEnvironmentVariableIsSet("TOLVANE_BENCH_REGISTERS")
                                   ? qEnvironmentVariable("TOLVANE_BENCH_REGISTERS")
                                   : temporary->path();
        QDir().mkpath(folder);
        l.Type = RegisterLocation::Kind::Sqlite;
        l.SqlitePath = folder + QStringLiteral("/results-200k.sqlite");
        return l;
    }
    if (!qEnvironmentVariableIsSet("TOLVANE_BENCH_PG_HOST")) {
        *why = QStringLiteral("no PostgreSQL server: set TOLVANE_BENCH_PG_HOST (bench/results/register_scale.sh does)");
        return std::nullopt;
    }
    l.Type = RegisterLocation::Kind::Postgres;
    l.Host = qEnvironmentVariable("TOLVANE_BENCH_PG_HOST");
    l.User = QStringLiteral("tolvane");
    l.Database = QStringLiteral("tolvane_bench_200k");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
        db.setHostName(l.Host);
        db.setUserName(l.User);
        db.setDatabaseName(QStringLiteral("postgres"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = 'tolvane_bench_200k'")) && !q.next())
                q.exec(QStringLiteral("CREATE DATABASE tolvane_bench_200k"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
    return l;
}

// The register with its 200,000 records, made on first use: intervals of
// ten minutes, as a station records them, added a day at a time.
ResultsRegister* Filled(bool postgres, benchmark::State& bench)
{
    static const bool letGoAtTheEnd = (qAddPostRoutine(LetGo), true);
    (void)letGoAtTheEnd;
    std::unique_ptr<ResultsRegister>& reg = registers[postgres ? 1 : 0];
    if (reg)
        return reg.get();
    QString why;
    const auto l = Location(postgres, &why);
    if (!l) {
        bench.SkipWithError(why.toUtf8().constData());
        return nullptr;
    }
    reg = std::make_unique<ResultsRegister>(*l);
    if (!reg->Upgrade()) {
        bench.SkipWithError(reg->Error().toUtf8().constData());
        reg.reset();
        return nullptr;
    }
    qint64 have = 0;
    reg->Each({}, [&have](const ResultRecord&) { ++have; });
    ResultRecord model = ExampleRecord(QStringLiteral("station"));
    StampRecord(model, ResultOrigin::Monitoring);
    const QDateTime start = model.RecordedAt.addSecs(-600LL * Records);
    constexpr int Day = 144;
    for (qint64 i = have; i < Records; i += Day) {
        std::vector<ResultRecord> day(size_t(std::min<qint64>(Day, Records - i)), model);
        for (size_t k = 0; k < day.size(); ++k) {
            day[k].Uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            day[k].RecordedAt = start.addSecs(600 * (i + qint64(k)));
            day[k].Rows[2].Activity = double((i + qint64(k)) % 97);
        }
        if (!reg->AddAll(day)) {
            bench.SkipWithError(reg->Error().toUtf8().constData());
            reg.reset();
            return nullptr;
        }
    }
    return reg.get();
}

// `results list --limit 50`: the newest page, written as the summary list.
void BM_FirstPageOf200k(benchmark::State& bench, bool postgres)
{
    ResultsRegister* reg = Filled(postgres, bench);
    if (!reg)
        return;
    ResultFilter page;
    page.Limit = 50;
    for (auto _ : bench) {
        QByteArray text;
        ResultsWriter writer(ListFormat::Table, [&text](const QByteArray& piece) { text += piece; });
        int n = 0;
        if (!reg->Each(page, [&](const ResultRecord& r) { writer.Add(r), ++n; }) || n != 50) {
            bench.SkipWithError("the first page is not 50 records");
            return;
        }
        writer.Finish();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK_CAPTURE(BM_FirstPageOf200k, Sqlite, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstPageOf200k, Postgres, true)->Unit(benchmark::kMillisecond);

// One result added to the register of 200,000, chained to the last.
void BM_AddResultTo200k(benchmark::State& bench, bool postgres)
{
    if (ResultsRegister* reg = Filled(postgres, bench))
        AddResultsOneByOne(*reg, bench);
}
BENCHMARK_CAPTURE(BM_AddResultTo200k, Sqlite, false)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK_CAPTURE(BM_AddResultTo200k, Postgres, true)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// `results audit`: the whole chain read and every hash worked out again.
void BM_AuditOf200k(benchmark::State& bench, bool postgres)
{
    ResultsRegister* reg = Filled(postgres, bench);
    if (!reg)
        return;
    for (auto _ : bench) {
        ChainAudit audit;
        if (!reg->EachInChain([&audit](const ResultRecord& r) { audit.Add(r); }) || audit.Checked() < Records ||
            !audit.Findings().empty()) {
            bench.SkipWithError("the chain is not whole");
            return;
        }
        bench.counters["records"] = double(audit.Checked());
    }
}
BENCHMARK_CAPTURE(BM_AuditOf200k, Sqlite, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_AuditOf200k, Postgres, true)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

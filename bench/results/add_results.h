#pragma once

#include "results/example_record.h"
#include "results/results_register.h"

#include <benchmark/benchmark.h>

// One result at a time, each in its own transaction, as the programs add
// them, for as long as the benchmark runs.
inline void AddResultsOneByOne(ResultsRegister& reg, benchmark::State& bench)
{
    int n = 0;
    for (auto _ : bench) {
        ResultRecord r = ExampleRecord(QStringLiteral("S-%1").arg(n), n);
        StampRecord(r, ResultOrigin::Cli);
        ++n;
        if (!reg.Add(r)) {
            bench.SkipWithError(reg.Error().toUtf8().constData());
            return;
        }
    }
}

// Ordering 10,000 registrations by their requirements: the library's ordering against the
// straightforward repeated passes, on a chain listed backwards (every pass scans to the end) and
// on a wide fan-in (one module required by all others, listed last).

#include "kxDependencyOrder.h"
#include "kxReferenceOrder.h"

#include <benchmark/benchmark.h>

namespace {

std::vector<kx::TkxDependencyEntry> ReversedChain(int n)
{
    // M0 requires M1, M1 requires M2, ...: the only ready entry is always the last pending one.
    std::vector<kx::TkxDependencyEntry> entries;
    for (int i = 0; i < n; ++i) {
        kx::TkxDependencyEntry e{QStringLiteral("/p/M%1.bpl").arg(i), {}};
        if (i + 1 < n)
            e.Requires.append(QStringLiteral("M%1.bpl").arg(i + 1));
        entries.push_back(e);
    }
    return entries;
}

std::vector<kx::TkxDependencyEntry> FanIn(int n)
{
    std::vector<kx::TkxDependencyEntry> entries;
    for (int i = 0; i + 1 < n; ++i)
        entries.push_back({QStringLiteral("/p/M%1.bpl").arg(i), {QStringLiteral("Base.bpl"), QStringLiteral("Util.bpl")}});
    entries.push_back({QStringLiteral("/p/Util.bpl"), {QStringLiteral("Base.bpl")}});
    entries.push_back({QStringLiteral("/p/Base.bpl"), {}});
    return entries;
}

template <std::vector<kx::TkxDependencyEntry> (*Make)(int)>
void BM_Library(benchmark::State &state)
{
    const auto entries = Make(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(kx::OrderByDependencies(entries));
}

template <std::vector<kx::TkxDependencyEntry> (*Make)(int)>
void BM_RepeatedPasses(benchmark::State &state)
{
    const auto entries = Make(int(state.range(0)));
    for (auto _ : state) {
        bool complete = false;
        benchmark::DoNotOptimize(kxtest::ReferenceOrder(entries, complete));
    }
}

} // namespace

BENCHMARK(BM_Library<ReversedChain>)->Name("Order/ReversedChain/Library")->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatedPasses<ReversedChain>)->Name("Order/ReversedChain/RepeatedPasses")->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Library<FanIn>)->Name("Order/FanIn/Library")->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatedPasses<FanIn>)->Name("Order/FanIn/RepeatedPasses")->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// One tick of the full 201 x 201 colony with the start-up genome, with the
// fast tick and with the plain n x n one, in the same run.
#include <benchmark/benchmark.h>

#include "sim/tick.h"
#include "testkit/reference.h"
#include "testkit/scenarios.h"

namespace {

using fennowort::World;

const World& fullColony()
{
    static const World w = fennowort::testkit::fullColony();
    return w;
}

template <fennowort::TickReport (*Tick)(World&)>
void tickFullColony(benchmark::State& state)
{
    World w = fullColony();
    for (auto _ : state) {
        state.PauseTiming();
        w = fullColony();
        state.ResumeTiming();
        Tick(w);
        benchmark::DoNotOptimize(w.colony().data());
    }
    state.counters["cells"] = static_cast<double>(w.colony().size());
}

void BM_FastTick(benchmark::State& state) { tickFullColony<fennowort::tick>(state); }
void BM_PlainTick(benchmark::State& state) { tickFullColony<fennowort::testkit::referenceTick>(state); }

// A run from start-up: the genome search and the growth that follows.
void BM_FirstThousandTicks(benchmark::State& state)
{
    for (auto _ : state) {
        World w = fennowort::testkit::startedWorld(static_cast<uint32_t>(state.range(0)));
        for (int i = 0; i < 1000; ++i) fennowort::tick(w);
        benchmark::DoNotOptimize(w.colony().size());
        state.counters["cells"] = static_cast<double>(w.colony().size());
    }
}

}  // namespace

BENCHMARK(BM_FastTick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTick)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FirstThousandTicks)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

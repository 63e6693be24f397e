// One tick of the full 201 x 201 colony with the start-up genome, by each way
// of taking the pass and by the plain n x n tick, in the same run; the
// crossover between one cell at a time and eight at a time over colony sizes;
// and runs from start-up with each path.
#include <benchmark/benchmark.h>

#include <map>

#include "detail/float_mode.h"
#include "detail/lanes.h"
#include "detail/machinery.h"
#include "detail/paths.h"
#include "fennowort/restart.h"
#include "fennowort/tick.h"
#include "testkit/reference.h"
#include "testkit/scenarios.h"

namespace {

using fennowort::World;
using fennowort::detail::TickPath;

const World& fullColony()
{
    static const World w = fennowort::testkit::fullColony();
    return w;
}

template <TickPath Path>
fennowort::TickReport tickBy(World& w)
{
    return fennowort::detail::tickWith(w, Path);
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

bool skipWithoutLanes(benchmark::State& state, TickPath path)
{
    if ((path == TickPath::LevelsEightLanes || path == TickPath::LevelsEmitted) && !fennowort::detail::eightLanesAvailable()) {
        state.SkipWithError("no eight-lane turns on this processor or in this build");
        return true;
    }
    if (path == TickPath::LevelsEmitted && !fennowort::detail::emittedCodeAvailable()) {
        state.SkipWithError(fennowort::detail::emittedCodeAbsence());
        return true;
    }
    // Where the sixteen lanes are missing their path is the eight-lane
    // one's, which the other benchmarks time already.
    if (path == TickPath::LevelsSixteenLanes && !fennowort::detail::sixteenLanesAvailable()) {
        state.SkipWithError(fennowort::detail::sixteenLanesAbsence());
        return true;
    }
    return false;
}

// The eight-lane paths by number, for the benchmarks' arguments: 0 one cell
// at a time, 1 eight lanes with the generic code, 2 eight lanes with the
// machine code made for the genome, 3 sixteen lanes where they fill and bud
// nothing, with the machine code.
TickPath pathNumbered(int64_t number)
{
    const TickPath paths[] = {TickPath::ColonyOrder, TickPath::LevelsEightLanes, TickPath::LevelsEmitted,
                              TickPath::LevelsSixteenLanes};
    return paths[number];
}

// The full block again and again: its edge cells have no generations left,
// so it never grows, and its memory stays as warm as a running program's.
// One birth on the count keeps the stall check from restarting the run.
template <fennowort::TickReport (*Tick)(World&)>
void tickFullColonyInPlace(benchmark::State& state)
{
    World w = fullColony();
    w.birthCount = 1;
    for (auto _ : state) {
        Tick(w);
        benchmark::DoNotOptimize(w.colony().data());
    }
    state.counters["cells"] = static_cast<double>(w.colony().size());
}

void BM_FastTick(benchmark::State& state) { tickFullColony<fennowort::tick>(state); }
void BM_FullColonyInPlaceOneCellTurns(benchmark::State& state)
{
    tickFullColonyInPlace<tickBy<TickPath::ColonyOrder>>(state);
}
void BM_FullColonyInPlaceEightLanes(benchmark::State& state)
{
    if (skipWithoutLanes(state, TickPath::LevelsEightLanes)) return;
    tickFullColonyInPlace<tickBy<TickPath::LevelsEightLanes>>(state);
}
void BM_FullColonyInPlaceEmitted(benchmark::State& state)
{
    if (skipWithoutLanes(state, TickPath::LevelsEmitted)) return;
    tickFullColonyInPlace<tickBy<TickPath::LevelsEmitted>>(state);
}
void BM_FullColonyInPlaceSixteenLanes(benchmark::State& state)
{
    if (skipWithoutLanes(state, TickPath::LevelsSixteenLanes)) return;
    tickFullColonyInPlace<tickBy<TickPath::LevelsSixteenLanes>>(state);
}
void BM_FullColonyOneCellTurns(benchmark::State& state) { tickFullColony<tickBy<TickPath::ColonyOrder>>(state); }
void BM_FullColonyEightLanes(benchmark::State& state)
{
    if (skipWithoutLanes(state, TickPath::LevelsEightLanes)) return;
    tickFullColony<tickBy<TickPath::LevelsEightLanes>>(state);
}
void BM_PlainTick(benchmark::State& state) { tickFullColony<fennowort::testkit::referenceTick>(state); }

// The colony of the run from seed 1129 at the first tick it has at least
// `cells` cells: the shapes a growing colony takes.
const World& grownTo(int64_t cells)
{
    static std::map<int64_t, World> grown;
    auto found = grown.find(cells);
    if (found != grown.end()) return found->second;
    World w = fennowort::testkit::startedWorld(1129);
    while (static_cast<int64_t>(w.colony().size()) < cells) fennowort::tick(w);
    return grown.emplace(cells, std::move(w)).first->second;
}

// A side x side block of the full colony's cells around the seed, in row
// order: the densest colony of its size.
const World& blockOf(int64_t side)
{
    static std::map<int64_t, World> blocks;
    auto found = blocks.find(side);
    if (found != blocks.end()) return found->second;
    World w = fennowort::testkit::emptyWorld();
    w.birthCount = 1;  // a run that grew, so the stall check leaves it alone
    const auto half = static_cast<int32_t>(side / 2);
    for (const fennowort::Cell& cell : fullColony().colony()) {
        if (cell.x - fennowort::SEED_X >= -half && cell.x - fennowort::SEED_X < side - half &&
            cell.y - fennowort::SEED_Y >= -half && cell.y - fennowort::SEED_Y < side - half)
            fennowort::addCell(w, cell);
    }
    return blocks.emplace(side, std::move(w)).first->second;
}

// The one tick that the crossover benchmarks time, in a function of its own
// so that a profiler can count its instructions alone (see BM_Crossover).
// After eight-lane turns the cells are written when the colony is next read,
// which is not part of the tick: BM_CatchUpCells times that.
[[gnu::noinline]] fennowort::TickReport timedTick(World& w, TickPath path)
{
    const fennowort::TickReport report = fennowort::detail::tickWith(w, path);
    benchmark::DoNotOptimize(&w);
    return report;
}

// Makes in `machinery`, whose genome is `genome`, the forms by present slots
// that the one-cell turns of w's cells use: a run's earlier ticks would have
// made most of them, and BM_MakePresenceForms times the making. Nothing when
// w has another genome (a restart).
void makeFormsFor(World& w, const fennowort::Genome& genome, fennowort::detail::TickMachinery& machinery)
{
    using fennowort::detail::SquareIndex;
    if (!(w.genome == genome)) return;
    const SquareIndex& index = fennowort::detail::WorldAccess::machinery(w).index;
    const fennowort::detail::CompiledGenome& compiled = machinery.compiled;
    for (std::size_t position = 0; position < w.colony().size(); ++position) {
        uint32_t present = 0;
        const SquareIndex::Links& links = index.links(static_cast<int32_t>(position));
        for (std::size_t slot = 0; slot < links.size(); ++slot)
            if (links[slot] != SquareIndex::NONE) present |= 1u << slot;
        machinery.compiled.byPresence.formFor(compiled.modifyConditions, compiled.divideConditions, present);
    }
}

// One tick with `path` of a world one tick on from `start`, timed alone. Per
// iteration, outside the timing, a fresh copy of `start` takes one tick: that
// brings the copy's memory into the cache, makes the forms that the turns of
// this colony use (as the earlier ticks of a run would have) and leaves the
// same world every time. The copies share the compiled genome, its forms for
// the cells' present slots and its machine code, made once beforehand, as the
// ticks of one run do (BM_MakePresenceForms and BM_EmitModifyCode time the
// making). Returns the size of the colony that the timed tick runs.
std::size_t tickWarmCopiesOf(benchmark::State& state, const World& start, TickPath path)
{
    World source = start;
    fennowort::detail::TickMachinery& machinery = fennowort::detail::WorldAccess::machinery(source);
    machinery.compileFor(source.genome);
    if (path != TickPath::ColonyOrder) machinery.buildLanes();
    if (path == TickPath::LevelsEmitted || path == TickPath::LevelsSixteenLanes) machinery.emitCode();
    if (path == TickPath::LevelsSixteenLanes) machinery.emitSixteenCode();
    World w = source;
    fennowort::detail::tickWith(w, path);
    const std::size_t cells = w.colony().size();
    makeFormsFor(source, source.genome, machinery);
    makeFormsFor(w, source.genome, machinery);
    for (auto _ : state) {
        state.PauseTiming();
        w = source;
        fennowort::detail::tickWith(w, path);
        state.ResumeTiming();
        const fennowort::TickReport report = timedTick(w, path);
        state.counters["placed"] = report.placed;
        state.counters["restarted"] = report.restarted;
    }
    return cells;
}

// Arguments: the colony size (a growing colony) or minus the side (a dense
// block), then the path (pathNumbered).
//
// The crossover table: for each size, the three paths' figures side by side,
// from scripts/crossover_table.sh. Warm timings, as ratios within one run,
// the paths interleaved, medians of five:
//   taskset -c <core> fennowort_bench --benchmark_filter='BM_Crossover/'
//     --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//     --benchmark_report_aggregates_only=true --benchmark_min_time=0.05
// Instructions of one timed tick, which do not depend on the machine's load:
// one benchmark per process under callgrind, counting inside timedTick only,
// one iteration (any time is over a microsecond under callgrind),
//   valgrind --tool=callgrind --toggle-collect='*timedTick*'
//     --callgrind-out-file=OUT fennowort_bench
//     --benchmark_filter='BM_Crossover/1000/2$' --benchmark_min_time=0.000001
// then the inclusive Ir of timedTick from
//   callgrind_annotate --inclusive=yes --tree=caller OUT
// Both with GLIBC_TUNABLES=glibc.malloc.mxfast=0: with malloc's fast bins,
// the first large allocation after the copy of a world is freed merges the
// copy's small blocks, a cost of the copying and not of the tick.
void BM_Crossover(benchmark::State& state)
{
    const TickPath path = pathNumbered(state.range(1));
    if (skipWithoutLanes(state, path)) return;
    const World& start = state.range(0) > 0 ? grownTo(state.range(0)) : blockOf(-state.range(0));
    state.counters["cells"] = static_cast<double>(tickWarmCopiesOf(state, start, path));
}

// The first read of the colony after a tick of eight-lane turns, which
// writes the cells' state values and hasDivided from the rows; argument: the
// side of a dense block.
void BM_CatchUpCells(benchmark::State& state)
{
    if (skipWithoutLanes(state, TickPath::LevelsEightLanes)) return;
    const World& start = blockOf(state.range(0));
    World w = start;
    for (auto _ : state) {
        state.PauseTiming();
        w = start;
        fennowort::detail::tickWith(w, TickPath::LevelsEightLanes);
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.colony().data());
    }
    state.counters["cells"] = static_cast<double>(w.colony().size());
}

// A strip `width` squares wide and 3000 / width long, in row order, with the
// start-up genome: the narrower, the fewer cells a level holds. Arguments:
// the width, then the path (pathNumbered).
void BM_StripFill(benchmark::State& state)
{
    const TickPath path = pathNumbered(state.range(1));
    if (skipWithoutLanes(state, path)) return;
    World start = fennowort::testkit::emptyWorld();
    start.birthCount = 1;
    const auto width = static_cast<int32_t>(state.range(0));
    fennowort::Random random(3);
    for (int32_t y = 0; y < 3000 / width; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            fennowort::Cell cell = fennowort::randomCell(random);
            cell.x = x;
            cell.y = y;
            fennowort::addCell(start, cell);
        }
    }
    tickWarmCopiesOf(state, start, path);
    const auto& levels = fennowort::detail::WorldAccess::machinery(start).levels;
    state.counters["cells"] = static_cast<double>(start.colony().size());
    state.counters["perBatch"] = static_cast<double>(start.colony().size()) / static_cast<double>(levels.batches());
}

// A run from start-up: the genome search and the growth that follows.
// Arguments: the seed, then the path (0 one cell at a time, 1 eight lanes,
// 2 what tick chooses).
void BM_FirstThousandTicks(benchmark::State& state)
{
    const TickPath paths[] = {TickPath::ColonyOrder, TickPath::LevelsEightLanes, TickPath::Automatic};
    const TickPath path = paths[state.range(1)];
    if (skipWithoutLanes(state, path)) return;
    for (auto _ : state) {
        World w = fennowort::testkit::startedWorld(static_cast<uint32_t>(state.range(0)));
        for (int i = 0; i < 1000; ++i) fennowort::detail::tickWith(w, path);
        benchmark::DoNotOptimize(w.colony().size());
        state.counters["cells"] = static_cast<double>(w.colony().size());
    }
}

// What a short survey pays for each genome it tries: a restart with a new
// genome (the seed cell, then the genome's draws) and the three ticks of its
// trial, most often a lone cell that places no child; argument 0. With
// argument 1 the draws alone (buildGenomeInto), with 2 the compiling alone.
void BM_GenomeTrial(benchmark::State& state)
{
    World w = fennowort::testkit::startedWorld(1);
    fennowort::Genome genome;
    fennowort::detail::CompiledGenome compiled;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            fennowort::restart(w, true);
            for (int i = 0; i < 3; ++i) fennowort::tick(w);
            break;
        case 1: fennowort::buildGenomeInto(w.random, w.conditionsPerRule, genome); break;
        default: fennowort::detail::compileGenome(w.genome, compiled); break;
        }
        benchmark::DoNotOptimize(w.colony().data());
        benchmark::DoNotOptimize(genome.data());
        benchmark::DoNotOptimize(compiled.modifies.data());
    }
}

// What every tick and start-up pays to compute in IEEE 754's default float
// mode: entering and leaving it, for a host already in that mode (argument 0)
// and for one with flush-to-zero and denormals-are-zero on (1), as a program
// linked with -ffast-math is. Set against BM_Crossover's smallest ticks, run
// in the same binary.
void BM_FloatModeSwitch(benchmark::State& state)
{
#if FENNOWORT_MXCSR
    const unsigned int host = _mm_getcsr();
    if (state.range(0) == 1) _mm_setcsr(host | 0x8040);
#endif
    for (auto _ : state) {
        const fennowort::detail::IeeeDefaultMode mode;
        benchmark::ClobberMemory();
    }
#if FENNOWORT_MXCSR
    _mm_setcsr(host);
#endif
}

// The start-up genome and the `count` - 1 genomes drawn after it, for the
// benchmarks that average over genomes.
std::vector<fennowort::Genome> drawnGenomes(int64_t count)
{
    std::vector<fennowort::Genome> genomes;
    World w = fennowort::testkit::emptyWorld();
    for (int64_t i = 0; i < count; ++i) {
        genomes.push_back(w.genome);
        setGenome(w, fennowort::buildGenome(w.random, w.conditionsPerRule));
    }
    return genomes;
}

// Making a genome's machine code with `Emit` (a TickMachinery function),
// from its compiled forms, for `path`. Argument: how many genomes (the
// start-up genome, then genomes drawn after it) to average.
template <auto Emit>
void timeMakingCode(benchmark::State& state, TickPath path)
{
    if (skipWithoutLanes(state, path)) return;
    const std::vector<fennowort::Genome> genomes = drawnGenomes(state.range(0));
    std::vector<fennowort::detail::TickMachinery> machineries(genomes.size());
    for (std::size_t i = 0; i < genomes.size(); ++i) {
        machineries[i].compileFor(genomes[i]);
        machineries[i].buildLanes();
    }
    std::size_t next = 0;
    for (auto _ : state) {
        auto& machinery = machineries[next++ % machineries.size()];
        state.PauseTiming();
        machinery.emitted.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize((machinery.*Emit)());
    }
}

// The code for the Modify rules and the Divide search of eight lanes: what
// the first eight-lane tick under a genome pays.
void BM_EmitModifyCode(benchmark::State& state)
{
    timeMakingCode<&fennowort::detail::TickMachinery::emitCode>(state, TickPath::LevelsEmitted);
}

// The code for sixteen lanes, which a genome makes apart, the first time a
// batch of its turns goes sixteen at a time.
void BM_EmitSixteenLaneCode(benchmark::State& state)
{
    timeMakingCode<&fennowort::detail::TickMachinery::emitSixteenCode>(state, TickPath::LevelsSixteenLanes);
}

// Making the forms by present slots of the one-cell turns: what a turn pays
// the first time under a genome that it meets its mask of present slots.
// Every mask with the cell's own slot, for the start-up genome and genomes
// drawn after it; perForm is the time of one form. Argument: how many genomes.
void BM_MakePresenceForms(benchmark::State& state)
{
    const std::vector<fennowort::Genome> genomes = drawnGenomes(state.range(0));
    std::vector<fennowort::detail::CompiledGenome> compiled(genomes.size());
    for (std::size_t i = 0; i < genomes.size(); ++i) fennowort::detail::compileGenome(genomes[i], compiled[i]);
    std::size_t next = 0;
    for (auto _ : state) {
        auto& genome = compiled[next++ % compiled.size()];
        state.PauseTiming();
        genome.byPresence.clear();
        state.ResumeTiming();
        for (uint32_t mask = 0; mask < 512; ++mask) {
            if ((mask >> fennowort::SELF_SLOT & 1u) != 0)
                benchmark::DoNotOptimize(
                    &genome.byPresence.formFor(genome.modifyConditions, genome.divideConditions, mask));
        }
    }
    state.counters["perForm"] =
        benchmark::Counter(256.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                               benchmark::Counter::kInvert);
}

void crossoverSizes(benchmark::internal::Benchmark* bench)
{
    for (const int64_t cells :
         {2, 10, 30, 50, 60, 100, 200, 300, 1000, 3000, 10000, 20000, -3, -5, -10, -20, -40, -100, -201})
        for (const int64_t path : {0, 1, 2, 3}) bench->Args({cells, path});
}

}  // namespace

BENCHMARK(BM_FastTick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullColonyOneCellTurns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullColonyEightLanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullColonyInPlaceOneCellTurns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullColonyInPlaceEightLanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullColonyInPlaceEmitted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullColonyInPlaceSixteenLanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmitModifyCode)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmitSixteenLaneCode)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakePresenceForms)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTick)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Crossover)->Apply(crossoverSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CatchUpCells)->Arg(201)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StripFill)->ArgsProduct({{1, 2, 3, 4, 6, 8, 12, 16}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenomeTrial)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloatModeSwitch)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FirstThousandTicks)
    ->ArgsProduct({{1, 7, 1129}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

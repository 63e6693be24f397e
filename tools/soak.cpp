// fennowort_soak: the headless simulation over many seeds, each for many
// ticks, with the invariants checked after every tick.
//
//   fennowort_soak [--first-seed N] [--seeds N] [--ticks N] [--threads N] [--also-seed N]...
//
// Runs seeds first-seed .. first-seed + seeds - 1 (and every --also-seed), each
// from start-up, through the library. After every tick it checks
//  - brokenInvariant (sim/check.h);
//  - the lineage bound: a cell a columns right and b rows down of the seed is
//    at least a + b generations from it when a and b are both positive (no
//    direction points at (+1, +1)), max(|a|, |b|) otherwise, so its
//    generationsLeft is at most 100 less that distance; hence the colony never
//    exceeds MAX_COLONY cells;
//  - the stall check's shape: the tick restarts the run exactly when it was the
//    run's third and no child has been placed yet, never a run that has grown.
// Prints one line of figures; on the first failure prints the seed, the tick
// and what broke, and exits with status 1.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/check.h"
#include "sim/tick.h"
#include "testkit/scenarios.h"

using namespace fennowort;

namespace {

// The squares that a lineage of 100 generations can reach: the 201 x 201
// block less the 100 x 100 quarter right of and below the seed, where only
// the 4,950 squares with a + b <= 100 are in reach.
constexpr size_t MAX_COLONY = 201 * 201 - 100 * 100 + 4'950;
static_assert(MAX_COLONY == 35'351);
constexpr size_t LARGE_COLONY = 30'000;

// Fewest generations from the seed square to a square (a, b) away from it.
int64_t generationsTo(int64_t a, int64_t b)
{
    if (a > 0 && b > 0) return a + b;
    return std::max(std::abs(a), std::abs(b));
}

struct Options {
    uint32_t firstSeed = 1;
    uint32_t seeds = 100;
    int64_t ticks = 500;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<uint32_t> alsoSeeds;
};

struct SeedFigures {
    uint64_t restarts = 0;
    size_t maxCells = 0;
};

// The first fault in one seed's run, or empty.
std::string soakSeed(uint32_t seed, int64_t ticks, SeedFigures& figures)
{
    World w = testkit::startedWorld(seed);
    for (int64_t done = 1; done <= ticks; ++done) {
        const int32_t tickBefore = w.tickCount;
        const int32_t birthsBefore = w.birthCount;
        const TickReport report = tick(w);

        const auto where = [&](const std::string& what) {
            return "seed " + std::to_string(seed) + ", tick " + std::to_string(done) + " (tick " +
                   std::to_string(tickBefore + 1) + " of its run): " + what;
        };
        const bool restarted = report.restarted;
        const bool onThirdTickOfTrial = tickBefore == 2 && birthsBefore == 0;
        if (restarted) {
            if (!onThirdTickOfTrial) return where("restarted, but it was not the third tick of a run on trial");
            if (w.colony().size() != 1 || w.birthCount != 0) return where("a restart left more than the seed cell");
            ++figures.restarts;
        } else {
            if (w.tickCount != tickBefore + 1) return where("tickCount did not go up by one");
            if (w.birthCount != birthsBefore + report.placed) return where("birthCount did not count the placed children");
            if (w.tickCount > 2 && w.birthCount == 0) return where("a run on trial outlived its third tick");
        }

        const std::string broken = brokenInvariant(w);
        if (!broken.empty()) return where(broken);
        for (const Cell& cell : w.colony()) {
            const int64_t reach = generationsTo(static_cast<int64_t>(cell.x) - SEED_X, static_cast<int64_t>(cell.y) - SEED_Y);
            if (cell.generationsLeft + reach > INITIAL_GENERATIONS)
                return where("cell at (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) +
                             ") has generationsLeft " + std::to_string(cell.generationsLeft) + " but is " +
                             std::to_string(reach) + " generations from the seed");
        }
        if (w.colony().size() > MAX_COLONY) return where("the colony holds more than " + std::to_string(MAX_COLONY) + " cells");
        figures.maxCells = std::max(figures.maxCells, w.colony().size());
    }
    return {};
}

const char* const USAGE =
    "usage: fennowort_soak [--first-seed N] [--seeds N] [--ticks N] [--threads N] [--also-seed N]...\n";

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool known = arg == "--first-seed" || arg == "--seeds" || arg == "--ticks" || arg == "--threads" ||
                           arg == "--also-seed";
        if (!known) {
            std::fprintf(stderr, "fennowort_soak: unknown option '%s'\n%s", argv[i], USAGE);
            return false;
        }
        uint32_t value = 0;
        const std::string_view text = i + 1 < argc ? argv[i + 1] : "";
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
            std::fprintf(stderr, "fennowort_soak: %s needs a whole number from 0 to 4294967295\n%s", argv[i], USAGE);
            return false;
        }
        ++i;
        if (arg == "--first-seed") options.firstSeed = value;
        else if (arg == "--seeds") options.seeds = value;
        else if (arg == "--ticks") options.ticks = value;
        else if (arg == "--threads") options.threads = std::max<unsigned>(1, value);
        else options.alsoSeeds.push_back(value);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) return 2;

    std::vector<uint32_t> seeds;
    for (uint32_t i = 0; i < options.seeds; ++i) seeds.push_back(options.firstSeed + i);
    for (const uint32_t seed : options.alsoSeeds)
        if (std::find(seeds.begin(), seeds.end(), seed) == seeds.end()) seeds.push_back(seed);

    std::vector<SeedFigures> figures(seeds.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureLock;
    std::string failure;
    const auto worker = [&] {
        for (size_t i = next++; i < seeds.size() && !failed; i = next++) {
            const std::string fault = soakSeed(seeds[i], options.ticks, figures[i]);
            if (fault.empty()) continue;
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failed.exchange(true)) failure = fault;
        }
    };
    std::vector<std::thread> threads;
    const unsigned threadCount = std::min<unsigned>(options.threads, static_cast<unsigned>(std::max<size_t>(1, seeds.size())));
    for (unsigned t = 0; t < threadCount; ++t) threads.emplace_back(worker);
    for (std::thread& thread : threads) thread.join();

    if (failed) {
        std::fprintf(stderr, "fennowort_soak: %s\n", failure.c_str());
        return 1;
    }

    uint64_t restarts = 0;
    size_t maxCells = 0;
    uint32_t maxSeed = 0;
    std::vector<uint32_t> large;
    for (size_t i = 0; i < seeds.size(); ++i) {
        restarts += figures[i].restarts;
        if (figures[i].maxCells > maxCells) {
            maxCells = figures[i].maxCells;
            maxSeed = seeds[i];
        }
        if (figures[i].maxCells > LARGE_COLONY) large.push_back(seeds[i]);
    }
    std::printf("seeds %zu ticks %" PRId64 " each (%" PRIu64 " in all) restarts %" PRIu64
                " max cells %zu (seed %u) runs past %zu cells %zu",
                seeds.size(), options.ticks, static_cast<uint64_t>(seeds.size()) * static_cast<uint64_t>(options.ticks),
                restarts, maxCells, maxSeed, LARGE_COLONY, large.size());
    for (const uint32_t seed : large) std::printf(" %u", seed);
    std::printf("\n");
    return 0;
}

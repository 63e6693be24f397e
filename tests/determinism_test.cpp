#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fennowort/run.h"
#include "fennowort/state.h"
#include "fennowort/tick.h"
#include "testkit/scenarios.h"

namespace fennowort {
namespace {

// Whole runs from start-up pinned by a hash of everything they show. The
// plain tick gave the same worlds for the first three rows when they were
// taken (the fourth is too large for it to run in a test); any change of the
// draws, of float against double steps or of the order of work shows here,
// in every build and with every compiler.
TEST(Determinism, RunsFromStartUpGiveTheSameWorld)
{
    struct Case {
        uint32_t seed;
        int ticks;
        size_t cells;
        uint64_t hash;
    };
    const Case cases[] = {
        {2024, 400, 5108, 0x70dea002d9a450faull},
        {42, 400, 9062, 0xb12b0f662a1f433bull},
        {99, 400, 3331, 0x4f3f53ed3d4b2b85ull},
        {1129, 150, 25787, 0x937cf328587e0c37ull},
    };
    for (const Case& c : cases) {
        World w = testkit::startedWorld(c.seed);
        for (int i = 0; i < c.ticks; ++i) tick(w);
        EXPECT_EQ(w.colony().size(), c.cells) << "seed " << c.seed;
        EXPECT_EQ(testkit::worldHash(w), c.hash) << "seed " << c.seed;
    }
}

// A World made fresh after a run (a survey's seeds run one after another in
// one) is a new World to the bit, and runs on as one: here after a colony of
// 25,787 cells whose ticks took eight-lane turns in machine code, then under
// a genome whose one rule buds every cell (which a tick compiled), and after
// runs that restarted with new genomes.
TEST(Determinism, AWorldMadeFreshRunsAsANewWorldDoes)
{
    World used = testkit::startedWorld(1129);
    for (int i = 0; i < 150; ++i) tick(used);
    setGenome(used, Genome{testkit::divideRule(0)});
    tick(used);
    const struct {
        uint32_t seed;
        int ticks;
        size_t cells;
        uint64_t hash;
    } runs[] = {{42, 400, 9062, 0xb12b0f662a1f433bull}, {99, 400, 3331, 0x4f3f53ed3d4b2b85ull}};
    for (const auto& run : runs) {
        makeFresh(used);
        EXPECT_EQ(testkit::worldHash(used), testkit::worldHash(World())) << "before seed " << run.seed;
        EXPECT_EQ(used.conditionsPerRule, World().conditionsPerRule);
        startUp(used, run.seed);
        for (int i = 0; i < run.ticks; ++i) tick(used);
        EXPECT_EQ(used.colony().size(), run.cells) << "seed " << run.seed;
        EXPECT_EQ(testkit::worldHash(used), run.hash) << "seed " << run.seed;
    }
}

// The dump's text is the golden files' after their restarts and summary
// line, from the library as from the runner's --dump.
TEST(Determinism, TheDumpIsTheGoldenText)
{
    struct Case {
        uint32_t seed;
        uint64_t ticks;
        const char* golden;
    };
    const Case cases[] = {{1, 120, "seed-1-ticks-120.txt"}, {2024, 0, "seed-2024-ticks-0.txt"}};
    for (const Case& c : cases) {
        std::ifstream in(std::string(GOLDEN_DIR) + "/" + c.golden);
        for (std::string line; std::getline(in, line) && !line.starts_with("ticks ");) {
        }
        std::ostringstream rest;
        rest << in.rdbuf();
        World w = testkit::startedWorld(c.seed);
        runTicks(w, c.ticks, true);
        EXPECT_TRUE(dumpText(w) == rest.str()) << c.golden << " differs from dumpText";
    }
}

// Seed 17 holds a subnormal state value (1.16108816e-38) at tick 2331: in a
// float mode that flushes it to zero the run parts from here, and has 16,417
// cells at tick 3000. This binary is also linked with -ffast-math, whose
// start-up code turns that mode on (fennowort_fastmath_tests).
TEST(Determinism, ARunPastASubnormalValue)
{
    World w = testkit::startedWorld(17);
    for (int i = 0; i < 3000; ++i) tick(w);
    EXPECT_EQ(w.tickCount, 2946);
    EXPECT_EQ(w.colony().size(), 16416u);
    EXPECT_EQ(testkit::worldHash(w), 0x225aada50c37ea18ull);
}

}  // namespace
}  // namespace fennowort

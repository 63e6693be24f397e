#include <gtest/gtest.h>

#include "sim/tick.h"
#include "testkit/scenarios.h"

namespace fennowort {
namespace {

// Whole runs from start-up pinned by a hash of everything they show. The
// plain tick gave the same hashes for the first three rows when they were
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
        {2024, 400, 5108, 0x75f5640f946ccfdaull},
        {42, 400, 9062, 0xc4ff3fcd86827952ull},
        {99, 400, 3331, 0xaf9e4cff7c532fe7ull},
        {1129, 150, 25787, 0x93f85209c536bedaull},
    };
    for (const Case& c : cases) {
        World w = testkit::startedWorld(c.seed);
        for (int i = 0; i < c.ticks; ++i) tick(w);
        EXPECT_EQ(w.colony().size(), c.cells) << "seed " << c.seed;
        EXPECT_EQ(testkit::worldHash(w), c.hash) << "seed " << c.seed;
    }
}

}  // namespace
}  // namespace fennowort

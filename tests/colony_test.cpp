/*
 * Pins down the random draws and what is built from them: the raw sequence, its scaling to a
 * range, a random cell, and the seed cell of a new world. Where order matters, a second generator
 * with the same seed replays the draws and the results are compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fennowort/colony.h"
#include "fennowort/world.h"
#include "testkit/scenarios.h"

namespace fennowort {
namespace {

using enum Action;
using enum ConditionKind;
using enum Op;

using testkit::randomWithNextDraw;

TEST(Random, UnseededGeneratorGivesTheStandardSequence)
{
    Random random;
    for (const int32_t expected : {16838, 5758, 10113, 17515, 31051}) EXPECT_EQ(random.draw(), expected);

    Random seededWithOne(1);
    Random unseeded;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seededWithOne.draw(), unseeded.draw());
}

TEST(Random, DrawsStayInFifteenBitsAndReachBothEnds)
{
    Random random(12345);
    bool sawZero = false;
    bool sawMax = false;
    // With 32768 possible values, each one comes up about 61 times on average, so missing either
    // end would point to a real gap.
    for (int i = 0; i < 2'000'000; ++i) {
        const int32_t value = random.draw();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, Random::MAX);
        sawZero |= value == 0;
        sawMax |= value == Random::MAX;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawMax);
}

TEST(Uniform, EndsAndMiddle)
{
    struct Case {
        int32_t draw;
        float lo, hi;
        float expected;
    };
    const Case cases[] = {
        {0, 0.0f, 1.0f, 0.0f},
        {32767, 0.0f, 1.0f, 1.0f},
        {0, 0.95f, 1.05f, 0.95f},
        {32767, 0.95f, 1.05f, 1.05f},
        {0, -0.05f, 0.05f, -0.05f},
        {32767, -0.05f, 0.05f, 0.05f},
    };
    for (const Case& c : cases) {
        Random random = randomWithNextDraw(c.draw);
        // Compares exactly, so the ends of a range must come out without rounding error.
        EXPECT_EQ(uniform(random, c.lo, c.hi), c.expected) << "draw " << c.draw << " in [" << c.lo << ", " << c.hi << "]";
    }

    // 32767 is odd: the two middle draws fall either side of one half.
    Random below = randomWithNextDraw(16383);
    Random above = randomWithNextDraw(16384);
    // 16383 / 32767 is about 0.499985 and 16384 / 32767 about 0.500015.
    EXPECT_LT(uniform(below, 0.0f, 1.0f), 0.5f);
    EXPECT_GT(uniform(above, 0.0f, 1.0f), 0.5f);
}

TEST(RandomCell, TakesExactlySixDrawsInStateOrder)
{
    Random random(777);
    Random replay(777);
    const Cell first = randomCell(random);
    const Cell second = randomCell(random);
    for (const Cell* cell : {&first, &second}) {
        for (int k = 0; k < STATE_SIZE; ++k) EXPECT_EQ(cell->state[k], uniform(replay, 0.0f, 1.0f));
        EXPECT_FALSE(cell->hasDivided);
        EXPECT_EQ(cell->generationsLeft, INITIAL_GENERATIONS);
    }
    // After two cells both generators have made 12 draws. An extra draw inside randomCell would
    // put them out of step here.
    EXPECT_EQ(random.draw(), replay.draw());

    Cell copy = first;
    copy.state[0] = 0.25f;
    EXPECT_NE(first.state[0], copy.state[0]);
}

TEST(StartUp, PlacesOneSeedCellFromTheFirstDrawsAfterSeeding)
{
    const World w = testkit::startedWorld(4242);
    ASSERT_EQ(w.colony().size(), 1u);
    // Any draw made between seeding and placing the cell would shift all six state values and
    // break the match.
    Random replay(4242);
    Cell expected = randomCell(replay);
    expected.x = SEED_X;
    expected.y = SEED_Y;
    EXPECT_EQ(w.colony()[0], expected);
    EXPECT_TRUE(w.pendingBirths().empty());
    EXPECT_EQ(w.tickCount, 0);
    EXPECT_EQ(w.birthCount, 0);
}

}  // namespace
}  // namespace fennowort

#include <gtest/gtest.h>

#include <bit>
#include <utility>

#include "detail/ahead_draws.h"
#include "fennowort/genome.h"
#include "fennowort/restart.h"
#include "fennowort/world.h"
#include "testkit/scenarios.h"

namespace fennowort {
namespace {

using enum Action;
using enum ConditionKind;
using enum Op;

using testkit::randomWithNextDraw;
using testkit::seedWhere;

void expectGenomeShape(const Genome& genome)
{
    ASSERT_EQ(genome.size(), 90u);
    for (size_t i = 0; i < genome.size(); ++i) {
        const size_t expected = i < 10 ? 3 : (i < 40 ? 2 : 1);
        EXPECT_EQ(genome[i].conditions.size(), expected) << "rule " << i;
    }
}

TEST(Genome, StartUpGenomeHasTheBatchShapeAndIsTheSameInEveryWorld)
{
    const World first;
    expectGenomeShape(first.genome);
    EXPECT_EQ(first.conditionsPerRule, 1);
    // Drawn once a process and copied: the genome, and the generator as the
    // draws left it, are what drawing them afresh gives.
    Random fresh;
    int32_t conditionsPerRule = 2;
    EXPECT_EQ(first.genome, buildGenome(fresh, conditionsPerRule));
    EXPECT_EQ(first.random.state(), fresh.state());

    // Seeding comes after the start-up genome, so it plays no part in it.
    const World seeded = testkit::startedWorld(99);
    EXPECT_EQ(seeded.genome, first.genome);
}

// The draws made a block ahead are the generator's, in order, and leave it
// where its own draws would: for any number of draws, across block ends, from
// any state.
TEST(AheadDraws, AreTheGeneratorsDraws)
{
    const int counts[] = {0, 1, detail::AheadDraws::BLOCK - 1, detail::AheadDraws::BLOCK,
                          detail::AheadDraws::BLOCK + 1, 3 * detail::AheadDraws::BLOCK, 1000};
    for (const uint32_t seed : {0u, 1u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
        for (const int count : counts) {
            Random plain(seed);
            Random ahead(seed);
            detail::AheadDraws draws(ahead);
            for (int i = 0; i < count; ++i) ASSERT_EQ(draws.draw(), plain.draw()) << "seed " << seed << ", draw " << i;
            draws.finish();
            EXPECT_EQ(ahead.state(), plain.state()) << "seed " << seed << ", after " << count;
        }
    }
}

// The genome's real draws without a division give uniform's floats for every
// generator value and each pair of bounds that randomRule uses.
TEST(AheadDraws, RealDrawsWithoutADivisionAreUniforms)
{
    struct Value {
        int32_t r;
        int32_t draw() const { return r; }
    };
    const std::pair<float, float> bounds[] = {{0.0f, 1.0f}, {-0.05f, 0.05f}, {0.95f, 1.05f}, {0.0f, 0.1f}};
    for (const auto& [lo, hi] : bounds) {
        for (int32_t r = 0; r <= Random::MAX; ++r) {
            Value value{r};
            ASSERT_EQ(std::bit_cast<uint32_t>(detail::uniformByReciprocal(r, lo, hi)),
                      std::bit_cast<uint32_t>(uniform(value, lo, hi)))
                << "r " << r << " in (" << lo << ", " << hi << ")";
        }
    }
}

// A rule's conditions live inside it: up to three, equal by what they hold,
// and a fourth refused.
TEST(Conditions, HoldUpToThreeAndCompareByWhatTheyHold)
{
    Conditions conditions{{1, 2, AtMost}, {3, 4, AtLeast}};
    EXPECT_EQ(conditions.size(), 2u);
    conditions.push_back({5, 6, AtMost});
    EXPECT_THROW(conditions.push_back({7, 8, AtMost}), std::length_error);
    EXPECT_THROW((Conditions{{0, 0, AtMost}, {0, 0, AtMost}, {0, 0, AtMost}, {0, 0, AtMost}}), std::length_error);
    ASSERT_EQ(conditions.size(), 3u);
    EXPECT_EQ(conditions[2], (Condition{5, 6, AtMost}));

    // What a removed condition left behind plays no part.
    conditions.pop_back();
    EXPECT_EQ(conditions, (Conditions{{1, 2, AtMost}, {3, 4, AtLeast}}));
    EXPECT_NE(conditions, (Conditions{{1, 2, AtMost}}));
    EXPECT_NE(conditions, (Conditions{{1, 2, AtMost}, {3, 4, AtMost}}));
    conditions.clear();
    EXPECT_TRUE(conditions.empty());
    EXPECT_EQ(conditions, Conditions{});
}

// The order and number of the draws, and the float steps of each field, are
// pinned by the golden dumps (tests/golden) and the runs' hashes
// (determinism_test.cpp): these tests keep to shapes, ranges and ends.
TEST(Genome, RebuiltGenomeHasTheSameShape)
{
    World w = testkit::startedWorld(5);
    restart(w, true);
    expectGenomeShape(w.genome);
    EXPECT_EQ(w.conditionsPerRule, 1);
}

TEST(RandomRule, FieldsStayInTheirRanges)
{
    Random random(2024);
    int divides = 0;
    for (int i = 0; i < 20000; ++i) {
        const Rule rule = randomRule(random, 1 + i % 3);
        for (const Condition& c : rule.conditions) {
            ASSERT_TRUE(c.slotA >= 0 && c.slotA < 54 && c.slotB >= 0 && c.slotB < 54);
            ASSERT_TRUE(c.kind == AtMost || c.kind == AtLeast);
        }
        ASSERT_TRUE(rule.action == Divide || rule.action == Modify);
        divides += rule.action == Divide;
        ASSERT_TRUE(rule.direction >= 0 && rule.direction < 8);
        for (const float d : rule.childDelta) ASSERT_TRUE(d >= -0.05f && d <= 0.05f);
        ASSERT_TRUE(rule.stateIndex >= 0 && rule.stateIndex < 6);
        ASSERT_TRUE(codeOf(rule.op) >= 0 && codeOf(rule.op) < 3);
        if (rule.op == Multiply) ASSERT_TRUE(rule.amount >= 0.95f && rule.amount <= 1.05f);
        else ASSERT_TRUE(rule.amount >= 0.0f && rule.amount <= 0.1f * 0.1f);
    }
    EXPECT_GT(divides, 9000);
    EXPECT_LT(divides, 11000);
}

TEST(RandomRule, ActionIsDivideForTheLowerHalfOfDraws)
{
    // With no conditions the action is the first draw.
    Random lastDivide = randomWithNextDraw(16383);
    Random firstModify = randomWithNextDraw(16384);
    EXPECT_EQ(randomRule(lastDivide, 0).action, Divide);
    EXPECT_EQ(randomRule(firstModify, 0).action, Modify);
}

TEST(RandomRule, EndsOfTheRealDrawsOccur)
{
    // Draw positions with no conditions: 0 action, 1 direction, 2..7 deltas,
    // 8 stateIndex, 9 op, 10 (and 11) amount.
    auto drawAt = [](Random& random, int position) {
        for (int i = 0; i < position; ++i) random.draw();
        return random.draw();
    };

    Random random = Random(seedWhere([&](Random& r) { return drawAt(r, 2) == 0; }));
    EXPECT_EQ(randomRule(random, 0).childDelta[0], -0.05f);
    random = Random(seedWhere([&](Random& r) { return drawAt(r, 7) == 32767; }));
    EXPECT_EQ(randomRule(random, 0).childDelta[5], 0.05f);

    auto multiplyWithAmountDraw = [&](int32_t amountDraw) {
        return [&, amountDraw](Random& r) {
            Random copy = r;
            return drawAt(r, 9) % 3 == codeOf(Multiply) && drawAt(copy, 10) == amountDraw;
        };
    };
    random = Random(seedWhere(multiplyWithAmountDraw(0)));
    EXPECT_EQ(randomRule(random, 0).amount, 0.95f);
    random = Random(seedWhere(multiplyWithAmountDraw(32767)));
    EXPECT_EQ(randomRule(random, 0).amount, 1.05f);

    // Either factor of an Add or Subtract amount at 0 makes the amount 0.
    random = Random(seedWhere([&](Random& r) {
        Random copy = r;
        return drawAt(r, 9) % 3 != codeOf(Multiply) && drawAt(copy, 11) == 0;
    }));
    const Rule zeroAmount = randomRule(random, 0);
    EXPECT_NE(zeroAmount.op, Multiply);
    EXPECT_EQ(zeroAmount.amount, 0.0f);
}

}  // namespace
}  // namespace fennowort

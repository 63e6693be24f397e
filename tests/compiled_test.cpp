#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "detail/compiled.h"
#include "fennowort/rules.h"
#include "testkit/scenarios.h"

namespace fennowort::detail {
namespace {

using enum Action;
using enum ConditionKind;
using enum Op;

// The four-lane test of a block must say what testing its rules one by one
// says, for any values (NaN and signed zeros too) and any present slots.
TEST(ConditionBlocks, FourLanesAtOnceMatchOneByOne)
{
    Random random(99);
    const float specials[] = {0.0f, -0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    int blocks = 0;
    for (int round = 0; round < 200; ++round) {
        Genome genome = testkit::randomGenome(random, 1 + drawBelow(random, 100));
        // Some rules with more conditions than the generator makes.
        if (round % 4 == 0) genome[0].conditions.resize(5, Condition{drawBelow(random, 54), drawBelow(random, 54), AtLeast});
        CompiledGenome compiled;
        compileGenome(genome, compiled);
        for (int sample = 0; sample < 20; ++sample) {
            std::array<float, TEST_VALUES> values{};
            for (int i = 0; i < NEIGHBOURHOOD_SIZE; ++i)
                values[i] = drawBelow(random, 4) == 0 ? specials[drawBelow(random, 5)] : uniform(random, 0.0f, 1.0f);
            const uint32_t present = sample % 2 == 0 ? 0x1FFu : static_cast<uint32_t>(drawBelow(random, 512)) | 0x10u;
            for (const ConditionTests* tests : {&compiled.modifyConditions, &compiled.divideConditions}) {
                for (const ConditionBlock& block : tests->blocks) {
                    ASSERT_EQ(passMask(*tests, block, values.data(), present),
                              passMaskOneByOne(*tests, block, values.data(), present));
                    ++blocks;
                }
            }
        }
    }
    EXPECT_GT(blocks, 10000);
}

TEST(ConditionBlocks, BuiltGenomeFillsFewBlocksInGenomeOrder)
{
    const World w;
    CompiledGenome compiled;
    compileGenome(w.genome, compiled);
    for (const ConditionTests* tests : {&compiled.modifyConditions, &compiled.divideConditions}) {
        uint32_t next = 0;
        for (const ConditionBlock& block : tests->blocks) {
            EXPECT_EQ(block.firstAction, next);
            next += block.lanes;
        }
        // Every block but the last is full.
        EXPECT_EQ(tests->blocks.size(), (next + 3) / 4);
    }
    EXPECT_EQ(compiled.modifies.size() + compiled.divides.size(), w.genome.size());
}

// The tick rebuilds its compiled genome only when this says the genome
// changed: every field counts, and floats by their bits.
TEST(CompiledGenomeCache, SameBitsSeesEveryField)
{
    Random random(12);
    const Genome genome = testkit::randomGenome(random, 30);
    EXPECT_TRUE(sameBits(genome, genome));
    EXPECT_TRUE(sameBits(Genome{}, Genome{}));

    using Change = void (*)(Rule&);
    const Change changes[] = {
        [](Rule& r) { r.conditions.push_back({1, 2, AtMost}); },
        [](Rule& r) { r.conditions[0].slotA ^= 1; },
        [](Rule& r) { r.conditions[0].slotB ^= 1; },
        [](Rule& r) { r.conditions[0].kind = ConditionKind{codeOf(r.conditions[0].kind) ^ 1}; },
        [](Rule& r) { r.action = Action{codeOf(r.action) ^ 2}; },
        [](Rule& r) { r.direction ^= 1; },
        [](Rule& r) { r.childDelta[5] = std::nextafter(r.childDelta[5], 1.0f); },
        [](Rule& r) { r.stateIndex ^= 1; },
        [](Rule& r) { r.op = Op{codeOf(r.op) ^ 1}; },
        [](Rule& r) { r.amount = std::nextafter(r.amount, 1.0f); },
        [](Rule& r) { r.amount = r.amount == 0.0f ? 1.0f : 0.0f; },
    };
    for (const Change& change : changes) {
        Genome changed = genome;
        change(changed[17]);
        EXPECT_FALSE(sameBits(genome, changed));
        EXPECT_FALSE(sameBits(changed, genome));
    }
    Genome shorter = genome;
    shorter.pop_back();
    EXPECT_FALSE(sameBits(genome, shorter));

    // Equal as floats, not as bits: 0.0 and -0.0 give different sums.
    Genome zero = genome;
    Genome negativeZero = genome;
    zero[3].amount = 0.0f;
    negativeZero[3].amount = -0.0f;
    EXPECT_FALSE(sameBits(zero, negativeZero));
    // Unequal as floats, the same bits: a NaN is itself.
    Genome nan = genome;
    nan[3].childDelta[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(sameBits(nan, Genome(nan)));
}

}  // namespace
}  // namespace fennowort::detail

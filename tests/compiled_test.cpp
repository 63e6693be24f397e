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

// The actions whose conditions pass, in order, by the blocks of `tests`.
std::vector<uint32_t> passingByBlocks(const ConditionTests& tests, const float* values, uint32_t present)
{
    std::vector<uint32_t> passing;
    for (const ConditionBlock& block : tests.blocks) {
        const uint32_t mask = passMaskOneByOne(tests, block, values, present);
        for (uint32_t lane = 0; lane < 4; ++lane)
            if ((mask >> lane & 1u) != 0) passing.push_back(block.firstAction + lane);
    }
    return passing;
}

// The same by the form for `present`, whose four-lane test must match its
// one-by-one test.
std::vector<uint32_t> passingByPresence(const PresentTests& tests, const float* values)
{
    std::vector<uint32_t> passing;
    for (const PresentBlock& block : tests.blocks) {
        if (tests.consecutive) {
            for (uint32_t lane = 0; lane < block.lanes; ++lane) EXPECT_EQ(block.actions[lane], block.actions[0] + lane);
        }
        const uint32_t mask = presentMask(tests, block, values);
        EXPECT_EQ(mask, presentMaskOneByOne(tests, block, values));
        for (uint32_t lane = 0; lane < 4; ++lane)
            if ((mask >> lane & 1u) != 0) passing.push_back(block.actions[lane]);
    }
    return passing;
}

// The form of the conditions for one mask of present slots passes the rules
// that the blocks pass, one lane at a time, with that mask, in the same order,
// for any values (NaN and signed zeros too), its four-lane test the same as
// its one-by-one test; a form made under one genome is forgotten when the
// next is compiled.
TEST(ConditionBlocks, FormsByPresentSlotsPassWhatTheBlocksPass)
{
    Random random(7);
    const float specials[] = {0.0f, -0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    CompiledGenome compiled;
    std::size_t passed = 0;
    for (int round = 0; round < 100; ++round) {
        Genome genome = testkit::randomGenome(random, 1 + drawBelow(random, 100));
        if (round % 4 == 0) {
            const Condition extra{drawBelow(random, 54), drawBelow(random, 54), AtLeast};
            while (genome[0].conditions.size() < MAX_CONDITIONS) genome[0].conditions.push_back(extra);
        }
        // No conditions at all: the rule passes wherever it can act.
        if (round % 5 == 0) genome.back().conditions.clear();
        compileGenome(genome, compiled);
        for (int sample = 0; sample < 40; ++sample) {
            std::array<float, TEST_VALUES> values{};
            for (int i = 0; i < NEIGHBOURHOOD_SIZE; ++i)
                values[i] = drawBelow(random, 4) == 0 ? specials[drawBelow(random, 5)] : uniform(random, 0.0f, 1.0f);
            // Every slot; any slots; or a few masks again and again, as a
            // colony's cells meet them.
            const uint32_t present = sample % 3 == 0   ? 0x1FFu
                                     : sample % 3 == 1 ? static_cast<uint32_t>(drawBelow(random, 512))
                                                       : (static_cast<uint32_t>(drawBelow(random, 8)) * 67u) & 0x1FFu;
            const PresenceForms::Form& form =
                compiled.byPresence.formFor(compiled.modifyConditions, compiled.divideConditions, present);
            const auto modifies = passingByBlocks(compiled.modifyConditions, values.data(), present);
            const auto divides = passingByBlocks(compiled.divideConditions, values.data(), present);
            // Every slot present: no rule left out, and the lanes are the
            // blocks' own.
            if (present == 0x1FFu) {
                EXPECT_TRUE(form.modifies.consecutive && form.divides.consecutive);
            }
            ASSERT_EQ(passingByPresence(form.modifies, values.data()), modifies);
            ASSERT_EQ(passingByPresence(form.divides, values.data()), divides);
            passed += modifies.size() + divides.size();
        }
    }
    EXPECT_GT(passed, 10000u);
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


}  // namespace
}  // namespace fennowort::detail

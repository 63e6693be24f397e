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

// The actions whose conditions pass, in order, rule by rule.
std::vector<uint32_t> passingOneByOne(const std::vector<RuleTest>& tests, const float* values, uint32_t present)
{
    std::vector<uint32_t> passing;
    for (uint32_t action = 0; action < tests.size(); ++action)
        if (passesOneByOne(tests[action], values, present)) passing.push_back(action);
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
// that pass one by one with that mask, in the same order,
// for any values (NaN and signed zeros too), its four-lane test the same as
// its one-by-one test; a form made under one genome is forgotten when the
// next is compiled.
TEST(ConditionBlocks, FormsByPresentSlotsPassWhatTheRulesPass)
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
            const auto modifies = passingOneByOne(compiled.modifyConditions, values.data(), present);
            const auto divides = passingOneByOne(compiled.divideConditions, values.data(), present);
            // Every slot present: no rule left out, and the lanes are the
            // actions in order.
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

// Every rule of a built genome can act, and its test is its conditions.
TEST(CompiledGenome, BuiltGenomeKeepsEveryRuleWithItsConditions)
{
    const World w;
    CompiledGenome compiled;
    compileGenome(w.genome, compiled);
    ASSERT_EQ(compiled.modifies.size() + compiled.divides.size(), w.genome.size());
    auto expectTest = [&](uint32_t rule, const RuleTest& test) {
        const Conditions& conditions = w.genome[rule].conditions;
        ASSERT_EQ(test.count, conditions.size()) << "rule " << rule;
        uint32_t slots = 0;
        for (uint32_t k = 0; k < test.count; ++k) {
            const Condition& c = conditions[k];
            slots |= 1u << (c.slotA / STATE_SIZE) | 1u << (c.slotB / STATE_SIZE);
            const std::array<uint8_t, 2> expected =
                c.kind == AtMost ? std::array<uint8_t, 2>{static_cast<uint8_t>(c.slotB), static_cast<uint8_t>(c.slotA)}
                                 : std::array<uint8_t, 2>{static_cast<uint8_t>(c.slotA), static_cast<uint8_t>(c.slotB)};
            EXPECT_EQ(test.comparisons[k], expected) << "rule " << rule << ", condition " << k;
        }
        EXPECT_EQ(test.requiredSlots, slots) << "rule " << rule;
    };
    for (size_t i = 0; i < compiled.modifies.size(); ++i) expectTest(compiled.modifies[i].rule, compiled.modifyConditions[i]);
    for (size_t i = 0; i < compiled.divides.size(); ++i) expectTest(compiled.divides[i].rule, compiled.divideConditions[i]);
}


}  // namespace
}  // namespace fennowort::detail

/*
 * Applies single rules to one cell and checks the effect on the cell and on the list of pending
 * children. The neighbourhood is a flat snapshot of nine slots with six values each, and a
 * condition names two entries in it, so entries 24 to 29 are the cell's own state in slot 4.
 * Conditions read this snapshot, while actions change the live cell or append a child. The fixture
 * fills only the cell's own slot, which leaves the others absent.
 */
#include <gtest/gtest.h>

#include "fennowort/rules.h"
#include "testkit/scenarios.h"

namespace fennowort {
namespace {

using enum Action;
using enum ConditionKind;
using enum Op;

using testkit::cellAt;
using testkit::divideRule;
using testkit::modifyRule;
using testkit::ruleWith;

// A cell at (10, 20) whose neighbourhood holds only itself, unless a test
// fills more slots.
class ApplyRule : public ::testing::Test {
protected:
    void SetUp() override
    {
        cell = cellAt(10, 20, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
        // The state is copied into the snapshot once. A test that changes cell.state afterwards
        // leaves the snapshot at the old values unless it calls fill again.
        fill(SELF_SLOT, cell.state);
    }

    void fill(int slot, const std::array<float, STATE_SIZE>& state)
    {
        for (int k = 0; k < STATE_SIZE; ++k) {
            // Slot 4 and value 1 give entry 4 * 6 + 1 = 25. Values and presence flags share this
            // index and must be set together, as a condition on an absent entry fails.
            neighbourhood.values[slot * STATE_SIZE + k] = state[k];
            neighbourhood.present[slot * STATE_SIZE + k] = 1;
        }
    }

    void apply(const Rule& rule) { applyRule(rule, neighbourhood, cell, pending); }

    Cell cell;
    Neighbourhood neighbourhood;
    std::vector<Cell> pending;
};

TEST_F(ApplyRule, ConditionsCompareTheTwoSlotsByKind)
{
    // The second entry is the left operand: {25, 24, AtMost} asks whether entry 24 is at most
    // entry 25. Despite their names, slotA and slotB hold entry numbers from 0 to 53, not slot
    // numbers.
    struct Case {
        Condition condition;
        bool passes;
    };
    // Entry 24 + k is the cell's own state value k: 0.1, 0.2, ... 0.6.
    const Case cases[] = {
        {{24, 25, AtMost}, false},  // 0.2 <= 0.1
        {{25, 24, AtMost}, true},   // 0.1 <= 0.2
        {{24, 25, AtLeast}, true},  // 0.2 >= 0.1
        {{25, 24, AtLeast}, false}, // 0.1 >= 0.2
        {{27, 27, AtMost}, true},   // equal values pass both kinds
        {{27, 27, AtLeast}, true},
        {{0, 24, AtMost}, false},   // slot 0 empty: fails whatever the values
        {{24, 53, AtLeast}, false}, // slot 8 empty
        {{24, 25, ConditionKind{7}}, true},  // another kind only needs both slots present
        {{24, 0, ConditionKind{7}}, false},
    };
    for (const Case& c : cases) {
        Neighbourhood copy = neighbourhood;
        EXPECT_EQ(conditionsPass(ruleWith({c.condition}, Modify), copy), c.passes)
            << c.condition.slotA << ":" << c.condition.slotB << ":" << c.condition.kind;
    }
    // An empty slot reads 0.0 but never takes part in a comparison.
    EXPECT_FALSE(conditionsPass(ruleWith({{0, 1, AtMost}}, Modify), neighbourhood));
}

TEST_F(ApplyRule, EveryConditionMustPass)
{
    const Rule rule = modifyRule(0, Add, 0.5f, {{25, 24, AtMost}, {24, 25, AtMost}});
    apply(rule);
    EXPECT_EQ(cell.state[0], 0.1f);
    // Both conditions hold here, 0.1 <= 0.2 and 0.1 <= 0.3, whereas the second one above, 0.2 <=
    // 0.1, fails and blocks the whole rule.
    apply(modifyRule(0, Add, 0.5f, {{25, 24, AtMost}, {26, 24, AtMost}}));
    EXPECT_EQ(cell.state[0], 0.1f + 0.5f);
}

TEST_F(ApplyRule, DivideBudsOneChildInTheRuleDirection)
{
    // The directions run row by row through a 3 by 3 square: 5 gives column 5 % 3 - 1 = 1 and row
    // 5 / 3 - 1 = 0. The ninth place, (1, 1), has no direction.
    const Offset expected[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}};
    for (int32_t direction = 0; direction < 8; ++direction) {
        // A fresh cell is needed for each direction, since hasDivided would block the next
        // division. SetUp does not empty pending, so that is done separately.
        SetUp();
        pending.clear();
        Rule rule = divideRule(direction);
        rule.childDelta = {0.05f, -0.05f, 0.0f, 0.01f, 0.0f, 0.0f};
        apply(rule);
        ASSERT_EQ(pending.size(), 1u);
        const Cell& child = pending[0];
        EXPECT_EQ(child.x, 10 + expected[direction].dx);
        EXPECT_EQ(child.y, 20 + expected[direction].dy);
        EXPECT_EQ(child.generationsLeft, INITIAL_GENERATIONS - 1);
        EXPECT_FALSE(child.hasDivided);
        // The expected value is written as the same float sum, since a rounded literal might
        // differ in the last bit.
        EXPECT_EQ(child.state[0], 0.1f + 0.05f);
        EXPECT_EQ(child.state[1], 0.2f - 0.05f);
        EXPECT_EQ(child.state[3], 0.4f + 0.01f);
        EXPECT_TRUE(cell.hasDivided);
    }
}

TEST_F(ApplyRule, ChildValuesAreClampedToTheUnitRange)
{
    cell.state = {1.0f, 0.0f, 0.99f, 0.01f, 0.5f, 0.5f};
    Rule rule = divideRule(5);
    rule.childDelta = {0.05f, -0.05f, 0.05f, -0.05f, 0.0f, 0.0f};
    apply(rule);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].state[0], 1.0f);
    EXPECT_EQ(pending[0].state[1], 0.0f);
    EXPECT_EQ(pending[0].state[2], 1.0f);
    EXPECT_EQ(pending[0].state[3], 0.0f);
}

TEST_F(ApplyRule, AtMostOneChildPerTurnAndDirectionFourStillCounts)
{
    // The child on the parent's own square uses up the turn, so the division to the right that
    // follows adds nothing.
    apply(divideRule(4));
    apply(divideRule(5));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].x, cell.x);
    EXPECT_EQ(pending[0].y, cell.y);
}

TEST_F(ApplyRule, GenerationBudget)
{
    cell.generationsLeft = 0;
    apply(divideRule(5));
    EXPECT_TRUE(pending.empty());
    EXPECT_FALSE(cell.hasDivided);
    apply(modifyRule(2, Add, 0.25f));
    EXPECT_EQ(cell.state[2], 0.3f + 0.25f);  // Modify rules still act

    // This division can follow in the same test because the refused one left hasDivided false. The
    // child starts with 0 generations and so cannot divide in its turn.
    cell.generationsLeft = 1;
    apply(divideRule(5));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].generationsLeft, 0);
}

TEST_F(ApplyRule, ModifyOperationsAndTheirBounds)
{
    struct Case {
        float value;
        Op op;
        float amount;
        float expected;
    };
    const Case cases[] = {
        {0.5f, Subtract, 0.01f, 0.5f - 0.01f},
        {0.005f, Subtract, 0.01f, 0.0f},  // never below 0
        {0.5f, Add, 0.01f, 0.5f + 0.01f},
        {0.995f, Add, 0.01f, 1.0f},       // never above 1
        {0.5f, Multiply, 0.95f, 0.5f * 0.95f},
        {0.5f, Multiply, 1.05f, 0.5f * 1.05f},
        {0.99f, Multiply, 1.05f, 1.0f},
        {0.0f, Multiply, 1.05f, 0.0f},
        {0.5f, Op{9}, 0.01f, 0.5f},       // another op leaves the value alone
    };
    for (const Case& c : cases) {
        cell.state[3] = c.value;
        apply(modifyRule(3, c.op, c.amount));
        EXPECT_EQ(cell.state[3], c.expected) << c.value << " op " << c.op << " " << c.amount;
    }
}

TEST_F(ApplyRule, ConditionsReadTheSnapshotActionsTheLiveCell)
{
    // The first rule raises state 0; the second still sees the old 0.1 in
    // entry 24, and its child starts from the raised value.
    apply(modifyRule(0, Add, 0.5f));
    ASSERT_EQ(cell.state[0], 0.6f);
    // Passes only while entry 24 reads at most entry 25 (0.1 <= 0.2).
    Rule divide = divideRule(1, {{25, 24, AtMost}});
    // The live state 0 is now 0.6, above the 0.2 in entry 25, so a condition reading the live cell
    // would refuse this division.
    apply(divide);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].state[0], 0.6f);
}

TEST_F(ApplyRule, UnknownCodesDoNothing)
{
    const Cell before = cell;
    // Each rule here has one code just outside its range: direction 8 after 0 to 7, state index 6
    // after 0 to 5, entry 54 after 0 to 53. Using the last two would reach past the arrays.
    Rule otherAction = ruleWith({}, Action{1});
    apply(otherAction);
    Rule badDirection = divideRule(8);
    apply(badDirection);
    Rule badIndex = modifyRule(6, Add, 0.1f);
    apply(badIndex);
    Rule badSlot = modifyRule(0, Add, 0.1f, {{54, 24, AtMost}});
    apply(badSlot);
    EXPECT_EQ(cell, before);
    EXPECT_TRUE(pending.empty());
}

TEST(WrappingAdd, WrapsAtTheEndsOfTheRange)
{
    // Plain signed overflow is undefined in C++, so the wrap to the other end has to come from
    // wrappingAdd itself.
    EXPECT_EQ(wrappingAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(wrappingAdd(INT32_MIN, -1), INT32_MAX);
    EXPECT_EQ(wrappingAdd(-5, 1), -4);
}

}  // namespace
}  // namespace fennowort

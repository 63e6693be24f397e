#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fennowort/check.h"
#include "fennowort/tick.h"
#include "testkit/reference.h"
#include "testkit/scenarios.h"
#include "testkit/side_by_side.h"

namespace fennowort {
namespace {

using enum Action;
using enum ConditionKind;
using enum Op;

using testkit::cellAt;
using testkit::emptyWorld;
using testkit::divideRule;
using testkit::modifyRule;
using testkit::ruleWith;

using TickFunction = TickReport (*)(World&);

// The behaviour cases run against both the fast tick and the plain one, so
// the plain one is known to be right before it serves as the yardstick.
class TickBehaviour : public ::testing::TestWithParam<TickFunction> {
protected:
    void run(World& w) { GetParam()(w); }
};

TEST_P(TickBehaviour, EmptyColonyOnlyCountsTheTick)
{
    World w = emptyWorld();
    run(w);
    EXPECT_EQ(w.tickCount, 1);
    EXPECT_TRUE(w.colony().empty());
    EXPECT_EQ(w.birthCount, 0);
}

TEST_P(TickBehaviour, EmptyGenomeOnlyClearsHasDivided)
{
    World w = emptyWorld();
    setGenome(w, {});
    Cell cell = cellAt(3, 4);
    cell.hasDivided = true;
    addCell(w, cell);
    run(w);
    ASSERT_EQ(w.colony().size(), 1u);
    EXPECT_FALSE(w.colony()[0].hasDivided);
    EXPECT_EQ(w.colony()[0].state, cell.state);
    EXPECT_EQ(w.birthCount, 0);
    EXPECT_EQ(w.tickCount, 1);
}

// A neighbour at (C.x - dx, C.y - dy) fills slot 3 * (dy + 1) + (dx + 1).
// A rule that needs only that slot present (it compares the slot with itself)
// raises the cell's state 0, and so shows which cells saw whom.
TEST_P(TickBehaviour, EachNeighbourFillsItsSlot)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const int slot = slotOf(dx, dy);
            World w = emptyWorld();
            setGenome(w, {modifyRule(0, Add, 0.5f, {{slot * STATE_SIZE, slot * STATE_SIZE, AtMost}})});
            addCell(w, cellAt(-7, 9, {0.0f}));
            addCell(w, cellAt(-7 - dx, 9 - dy, {0.0f}));
            run(w);
            EXPECT_EQ(w.colony()[0].state[0], 0.5f) << "neighbour at (" << -dx << ", " << -dy << ") in slot " << slot;
            // The neighbour sees the first cell in the opposite slot, so this
            // rule fires for it only when that is the same slot (never).
            EXPECT_EQ(w.colony()[1].state[0], 0.0f) << "slot " << slot;
        }
    }
}

TEST_P(TickBehaviour, CellsTwoSquaresApartNeverSeeEachOther)
{
    World w = emptyWorld();
    Genome genome;
    for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
        if (slot == SELF_SLOT) continue;
        genome.push_back(modifyRule(0, Add, 0.01f, {{slot * STATE_SIZE, slot * STATE_SIZE, AtMost}}));
    }
    setGenome(w, genome);
    addCell(w, cellAt(0, 0, {0.0f}));
    addCell(w, cellAt(2, 0, {0.0f}));
    addCell(w, cellAt(0, -2, {0.0f}));
    addCell(w, cellAt(-2, 2, {0.0f}));
    run(w);
    for (const Cell& cell : w.colony()) EXPECT_EQ(cell.state[0], 0.0f) << cell.x << "," << cell.y;
}

TEST_P(TickBehaviour, FirstChildInColonyOrderWinsAFreeSquare)
{
    World w = emptyWorld();
    // Direction 7 is (0, +1), direction 5 is (+1, 0): both aim at (1, 1).
    setGenome(w, {divideRule(7, {{24, 24, AtMost}, {25, 25, AtMost}, {29, 28, AtMost}}),
                divideRule(5)});
    addCell(w, cellAt(0, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.9f, 0.1f}));  // 7 fails (0.9 > 0.1), 5 buds at (1, 1)
    addCell(w, cellAt(1, 0, {0.2f, 0.2f, 0.2f, 0.2f, 0.1f, 0.9f}));  // 7 buds at (1, 1)
    run(w);
    ASSERT_EQ(w.colony().size(), 3u);
    EXPECT_EQ(w.birthCount, 1);
    EXPECT_EQ(w.colony()[2].x, 1);
    EXPECT_EQ(w.colony()[2].y, 1);
    EXPECT_EQ(w.colony()[2].state[0], 0.5f);  // the first cell's child
    EXPECT_TRUE(w.pendingBirths().empty());
}

TEST_P(TickBehaviour, ChildOnAnOccupiedSquareIsDropped)
{
    World w = emptyWorld();
    setGenome(w, {divideRule(4), divideRule(5)});
    addCell(w, cellAt(0, 0));
    run(w);
    EXPECT_EQ(w.colony().size(), 1u);
    EXPECT_EQ(w.birthCount, 0);
    EXPECT_TRUE(w.colony()[0].hasDivided);
}

// Every cell raises its state 0 by 0.5; a cell whose left neighbour (slot 5,
// entry 30) reads at least its own state 1 (0.4) in state 0 also raises its
// state 2. The colony order is (0, 0), (1, 0), (-1, 0).
TEST_P(TickBehaviour, LaterCellsSeeEarlierTurnsOfTheSameTick)
{
    World w = emptyWorld();
    setGenome(w, {modifyRule(0, Add, 0.5f, {}), modifyRule(2, Add, 0.5f, {{25, 30, AtLeast}})});
    for (const int32_t x : {0, 1, -1}) addCell(w, cellAt(x, 0, {0.0f, 0.4f, 0.0f}));
    run(w);
    // (1, 0) saw (0, 0) after its turn this tick; (0, 0) saw (-1, 0) before its turn.
    EXPECT_EQ(w.colony()[1].state[2], 0.5f);
    EXPECT_EQ(w.colony()[0].state[2], 0.0f);
    EXPECT_EQ(w.colony()[2].state[2], 0.0f);
    run(w);
    EXPECT_EQ(w.colony()[0].state[2], 0.5f);
}

TEST_P(TickBehaviour, ChildrenTakeTheirFirstTurnInTheNextTick)
{
    World w = emptyWorld();
    // Every cell buds to the right and raises its state 3.
    setGenome(w, {divideRule(5), modifyRule(3, Add, 0.125f)});
    addCell(w, cellAt(0, 0, {0.0f, 0.0f, 0.0f, 0.0f}));
    run(w);
    ASSERT_EQ(w.colony().size(), 2u);
    EXPECT_EQ(w.colony()[0].state[3], 0.125f);
    // Budded before the raise, and not given a turn in the tick it was placed.
    EXPECT_EQ(w.colony()[1].state[3], 0.0f);
    EXPECT_EQ(w.colony()[1].generationsLeft, INITIAL_GENERATIONS - 1);
    run(w);
    ASSERT_EQ(w.colony().size(), 3u);
    EXPECT_EQ(w.colony()[1].state[3], 0.125f);
}

INSTANTIATE_TEST_SUITE_P(FastAndPlain, TickBehaviour, ::testing::Values(&tick, &testkit::referenceTick),
                         [](const ::testing::TestParamInfo<TickFunction>& info) {
                             return info.param == &tick ? std::string("fast") : std::string("plain");
                         });

void runSideBySide(World fast, int ticks, const std::string& what, bool isRun = false)
{
    testkit::runSideBySide(std::move(fast), ticks, what, tick, isRun);
}

// Random colonies and whole runs are ForcedPath's (batch_tick_test.cpp),
// for every path of the tick and the one the tick picks.

// Each code that the generator never draws, alone beside a rule that grows
// the colony: the tick must give it exactly the plain tick's meaning (another
// kind only needs its slots present, another action or op does nothing, a
// slot, direction or state index out of range makes the rule fail).
TEST(FastTick, MatchesThePlainTickOnEachOddCode)
{
    const Condition oddKind{24, 25, ConditionKind{7}};
    struct Case {
        const char* what;
        Rule rule;
    };
    const Case cases[] = {
        {"op 9", modifyRule(0, Op{9}, 0.5f)},
        {"op -1", modifyRule(0, Op{-1}, 0.5f)},
        {"op 3", modifyRule(1, Op{3}, 0.5f)},
        {"kind 7 on a Modify rule", modifyRule(2, Add, 0.25f, {oddKind})},
        {"kind -5 on a Divide rule", divideRule(1, {{25, 24, ConditionKind{-5}}})},
        {"action 1", ruleWith({}, Action{1})},
        {"action 3 with a direction", [] {
             Rule rule = divideRule(3);
             rule.action = Action{3};
             return rule;
         }()},
        {"slot 54", modifyRule(3, Add, 0.25f, {{54, 24, AtMost}})},
        {"slot -1", modifyRule(3, Add, 0.25f, {{24, -1, AtLeast}})},
        {"direction 8", divideRule(8)},
        {"direction -1", divideRule(-1)},
        {"state index 6", modifyRule(6, Add, 0.25f)},
        {"state index -1", modifyRule(-1, Subtract, 0.25f)},
    };
    for (const Case& c : cases) {
        World w = emptyWorld();
        Random random(5);
        setGenome(w, {c.rule, divideRule(5, {{25, 24, AtLeast}}), divideRule(7), modifyRule(4, Add, 0.01f)});
        replaceColony(w, testkit::randomColony(random, 40, -4, -4, 9));
        runSideBySide(w, 6, c.what);
        if (HasFatalFailure()) return;
    }
}

// The tick keeps an index of the squares; a colony replaced by one of the
// same size, a larger or a smaller one must not leave it stale.
TEST(FastTick, StaysInStepWhenTheColonyIsReplaced)
{
    // Two neighbours, then two cells far apart: a stale index would still
    // show each cell its old neighbour, and the rule would raise state 0.
    World w = emptyWorld();
    setGenome(w, {modifyRule(0, Add, 0.5f, {{slotOf(-1, 0) * STATE_SIZE, slotOf(-1, 0) * STATE_SIZE, AtMost}})});
    replaceColony(w, {cellAt(0, 0, {0.0f}), cellAt(1, 0, {0.0f})});
    tick(w);
    EXPECT_EQ(w.colony()[0].state[0], 0.5f);
    replaceColony(w, {cellAt(0, 0, {0.0f}), cellAt(5, 0, {0.0f})});
    tick(w);
    EXPECT_EQ(w.colony()[0].state[0], 0.0f);
    EXPECT_EQ(w.colony()[1].state[0], 0.0f);

    Random random(77);
    World grown = testkit::startedWorld(3);
    for (int i = 0; i < 40; ++i) tick(grown);
    const int size = static_cast<int>(grown.colony().size());
    ASSERT_GT(size, 10);
    for (const int cells : {size, size + 7, size / 2}) {
        World replaced = grown;
        const int32_t side = 2 + static_cast<int32_t>(std::sqrt(2.0 * cells));
        replaceColony(replaced, testkit::randomColony(random, cells, SEED_X - side / 2, SEED_Y - side / 2, side));
        runSideBySide(replaced, 10, "replaced by " + std::to_string(cells) + " cells");
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace fennowort

/*
 * Checks what a restart resets, in which order it draws random values, and when tick restarts a
 * run on its own. The tests copy a world or its random generator before a step and replay the copy
 * beside it, so expected cells and genomes are computed, not written down. The stall tests then
 * count ticks: a run with no child placed by the end of its third tick gets a new genome, while
 * one that has grown is left running.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fennowort/check.h"
#include "fennowort/restart.h"
#include "fennowort/tick.h"
#include "testkit/capture.h"
#include "testkit/reference.h"
#include "testkit/scenarios.h"

namespace fennowort {
namespace {

using enum Action;
using enum ConditionKind;
using enum Op;

using testkit::cellAt;

void expectFreshRun(const World& w)
{
    // The size is asserted because the lines below index the first cell. A failed ASSERT leaves
    // only this helper, so the calling test still runs on.
    ASSERT_EQ(w.colony().size(), 1u);
    EXPECT_EQ(w.colony()[0].x, SEED_X);
    EXPECT_EQ(w.colony()[0].y, SEED_Y);
    EXPECT_EQ(w.colony()[0].generationsLeft, INITIAL_GENERATIONS);
    EXPECT_FALSE(w.colony()[0].hasDivided);
    EXPECT_TRUE(w.pendingBirths().empty());
    EXPECT_EQ(w.tickCount, 0);
    EXPECT_EQ(w.birthCount, 0);
}

TEST(Restart, StartsAFreshRun)
{
    for (const bool newGenome : {true, false}) {
        World w = testkit::startedWorld(11);
        for (int i = 0; i < 30; ++i) tick(w);
        // The colony must have grown first, or finding a single cell after the restart would prove
        // nothing.
        ASSERT_GT(w.colony().size(), 1u);
        restart(w, newGenome);
        expectFreshRun(w);
        // The fresh run grows from the new seed cell alone.
        World replay = w;
        for (int i = 0; i < 10; ++i) {
            tick(w);
            testkit::referenceTick(replay);
        }
        EXPECT_EQ(w.colony(), replay.colony());
    }
}

TEST(Restart, AnnouncedWithOneFlushedLine)
{
    testkit::CapturedOutput console;
    announceRestart(console.file());
    EXPECT_EQ(console.text(), "Restarting simulation\n");
    announceRestart(console.file());
    EXPECT_EQ(console.text(), "Restarting simulation\nRestarting simulation\n");
}

TEST(Restart, DrawsTheSeedFirstThenTheGenome)
{
    World w = testkit::startedWorld(8);
    const Genome before = w.genome;

    // The copy is taken before the restart and is not reset between the two restarts, so one draw
    // too many or too few in the first also upsets the second.
    Random replay = w.random;
    Cell seed = randomCell(replay);
    restart(w, false);
    EXPECT_EQ(w.colony()[0].state, seed.state);
    EXPECT_EQ(w.genome, before);
    EXPECT_EQ(w.random.state(), replay.state());  // only the six draws

    seed = randomCell(replay);
    int32_t conditionsPerRule = 1;
    const Genome expected = buildGenome(replay, conditionsPerRule);
    restart(w, true);
    EXPECT_EQ(w.colony()[0].state, seed.state);
    EXPECT_EQ(w.genome, expected);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NE(w.genome[i], before[i]) << "rule " << i;
}

// Ticks of `w` until the first restart; returns the tickCount that the
// restarting tick reached, or 0 if none came within `limit` ticks.
int32_t ticksUntilRestart(World& w, int limit)
{
    for (int i = 0; i < limit; ++i) {
        // The count is taken before the tick because a restarting tick sets tickCount back to 0.
        const int32_t reached = w.tickCount + 1;
        if (tick(w).restarted) return reached;
    }
    return 0;
}

TEST(StallCheck, ReplacesAGenomeThatPlacesNoChildAtTheEndOfTheThirdTick)
{
    struct Case {
        const char* what;
        Genome genome;
    };
    // Direction 4 is the offset (0, 0), so the child would land on its parent's occupied square
    // and is not placed.
    const Rule intoOwnSquare = testkit::divideRule(4);
    const Case cases[] = {
        {"empty genome", {}},
        {"children only on the parent's square", {intoOwnSquare}},
    };
    for (const Case& c : cases) {
        World w = testkit::startedWorld(21);
        setGenome(w, c.genome);
        EXPECT_EQ(ticksUntilRestart(w, 10), 3) << c.what;
        expectFreshRun(w);
        EXPECT_EQ(w.genome.size(), 90u) << c.what;
    }
}

TEST(StallCheck, KeyRestartWithTheSameGenomeGetsItsOwnTrial)
{
    World w = testkit::startedWorld(21);
    setGenome(w, {});
    tick(w);
    tick(w);
    // The restart sets the count back to 0 after two ticks. Without that, the next tick would be
    // the third and would replace the genome; instead the replacement comes at the fifth tick
    // overall.
    restart(w, false);
    EXPECT_TRUE(w.genome.empty());
    tick(w);
    tick(w);
    EXPECT_EQ(w.tickCount, 2);
    tick(w);
    EXPECT_EQ(w.tickCount, 0);
    EXPECT_EQ(w.genome.size(), 90u);
}

TEST(StallCheck, ARunWhoseFirstChildComesInItsThirdTickIsNeverRestarted)
{
    // State 0 rises by 0.01 a tick; the cell divides once the snapshot shows
    // state 0 at least state 1 (0.015): in the third tick.
    World w = testkit::emptyWorld();
    // Entries 24 and 25 are the cell's own states 0 and 1. The snapshots show state 0 as 0.0, 0.01
    // and 0.02, and only the last reaches 0.015.
    setGenome(w, {testkit::divideRule(5, {{25, 24, AtLeast}}), testkit::modifyRule(0, Add, 0.01f)});
    addCell(w, cellAt(SEED_X, SEED_Y, {0.0f, 0.015f}));
    tick(w);
    tick(w);
    EXPECT_EQ(w.birthCount, 0);
    tick(w);
    EXPECT_EQ(w.birthCount, 1);
    EXPECT_EQ(w.tickCount, 3);
    EXPECT_EQ(ticksUntilRestart(w, 300), 0);
    EXPECT_EQ(w.tickCount, 303);
}

TEST(StallCheck, StopsSearchingOnceAGenomeGrows)
{
    // From start-up, the program keeps drawing genomes every third tick until
    // one grows; after that the run is never restarted by the stall check.
    World w = testkit::startedWorld(1);
    int restarts = 0;
    int32_t lastRestartTick = 0;
    for (int i = 1; i <= 400; ++i) {
        const TickReport report = tick(w);
        ASSERT_EQ(brokenInvariant(w), "") << "tick " << i;
        if (report.restarted) {
            EXPECT_EQ(w.tickCount, 0);
            ++restarts;
            EXPECT_EQ((i - lastRestartTick), 3) << "restart at tick " << i;
            lastRestartTick = i;
        }
    }
    EXPECT_GT(w.birthCount, 0);
    EXPECT_EQ(w.tickCount, 400 - lastRestartTick);
    // At least one restart is needed, or the check of the three-tick spacing in the loop never
    // ran.
    EXPECT_GT(restarts, 0);
}

}  // namespace
}  // namespace fennowort

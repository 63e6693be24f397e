// The ticks of one run as fennowort-sim makes them: restarts announced, and
// --check's way out when a check breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/single_run.h"
#include "fennowort/check.h"
#include "testkit/capture.h"
#include "testkit/scenarios.h"

namespace fennowort {
namespace {

// What a caller of the program would see of a run: its exit status, its output and its error text.
struct Ran {
    int status;
    std::string out;
    std::string err;
};

// Turns the optional result of runTicks into a Ran: an empty Outcome means the run went well and
// becomes status 0 with no error text.
Ran run(World& w, uint64_t ticks, bool check, const AfterTick& afterTick = {})
{
    testkit::CapturedOutput out;
    Progress progress(false);
    const Outcome outcome = runTicks(w, ticks, check, afterTick, progress, out.file());
    return {outcome ? outcome->status : 0, out.text(), outcome ? failureText(*outcome) : ""};
}

TEST(SingleRun, AnnouncesEveryRestartAndPassesItsChecks)
{
    // An empty genome stalls: a restart in the third tick, and the new
    // genome goes on from there.
    World w = testkit::startedWorld(3);
    setGenome(w, {});
    const Ran ran = run(w, 3, true);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "Restarting simulation\n");
    EXPECT_EQ(ran.err, "");
    // The restart sets the count back, and it falls in the last of the three ticks, so the new run
    // has made none yet.
    EXPECT_EQ(w.tickCount, 0);
}

TEST(SingleRun, CheckStopsAtTheFirstBrokenInvariantWithStatusOne)
{
    struct Case {
        const char* what;
        std::vector<Cell> colony;
        int32_t birthCount;
        const char* message;
    };
    // Each colony breaks one rule only. The far cell lies at 180 + 150 = 330, beyond the reach of
    // 100, but its birthCount of 1 fits two cells. The second colony is within reach, but a
    // birthCount of 0 allows one cell.
    const Case cases[] = {
        {"a cell out of the seed's reach",
         {testkit::cellAt(SEED_X, SEED_Y), testkit::cellAt(SEED_X + 150, SEED_Y, {0.5f}, 0)}, 1,
         "fennowort-sim: invariant broken after tick 1 (tick 1 of the run): cell 1 at (330, 100) is more than 100 "
         "squares from the seed square (180, 100)\n"},
        {"a birth never counted", {testkit::cellAt(SEED_X, SEED_Y), testkit::cellAt(SEED_X + 5, SEED_Y)}, 0,
         "fennowort-sim: invariant broken after tick 1 (tick 1 of the run): colony holds 2 cells, not birthCount + 1 "
         "= 1\n"},
    };
    for (const Case& c : cases) {
        World w = testkit::emptyWorld();
        setGenome(w, {});
        replaceColony(w, c.colony);
        w.birthCount = c.birthCount;
        int afterTicks = 0;
        // Counts its calls to show that the check comes before afterTick: a broken state must not
        // reach a frame.
        const Ran ran = run(w, 10, true, [&](const World&, uint64_t) {
            ++afterTicks;
            return Outcome();
        });
        EXPECT_EQ(ran.status, 1) << c.what;
        EXPECT_EQ(ran.err, c.message) << c.what;
        EXPECT_EQ(ran.out, "") << c.what;
        EXPECT_EQ(w.tickCount, 1) << c.what << ": the run goes on after a broken check";
        EXPECT_EQ(afterTicks, 0) << c.what << ": a frame written after a broken check";
    }
    // Without --check the same world runs all its ticks.
    World w = testkit::emptyWorld();
    setGenome(w, {});
    replaceColony(w, cases[0].colony);
    w.birthCount = 1;
    EXPECT_EQ(run(w, 10, false).status, 0);
    // A restart would have set the count back, so 10 also shows that none took place.
    EXPECT_EQ(w.tickCount, 10);
}

TEST(SingleRun, AFailedFrameEndsTheRunWithItsLine)
{
    World w = testkit::startedWorld(1129);
    uint64_t calls = 0;
    const Ran ran = run(w, 20, false, [&](const World&, uint64_t done) {
        ++calls;
        // An empty Outcome lets the run go on. The other branch is wrapped in Outcome so that both
        // have a common type.
        return done == 4 ? Outcome(failure("cannot write frames/0004.png: No space left on device")) : std::nullopt;
    });
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "fennowort-sim: cannot write frames/0004.png: No space left on device\n");
    // The fourth call is the one with done == 4, so done counts from 1 and sixteen of the twenty
    // ticks are left out.
    EXPECT_EQ(calls, 4u) << "ticks ran on after the failed frame";
}

}  // namespace
}  // namespace fennowort

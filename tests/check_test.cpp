/*
 * Exercises two checkers that return a text naming the first thing found wrong, or an empty string
 * when all holds. For brokenInvariant, a colony is grown by real ticks, its parts are copied out,
 * and one part is damaged before the check runs. For brokenAfterTick, worlds are built by hand and
 * passed with a tick report and the counts from before that tick. Damage is kept to one fault per
 * case, so the message shows which rule caught it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "fennowort/check.h"
#include "fennowort/tick.h"
#include "testkit/scenarios.h"

namespace fennowort {
namespace {

// A run that has grown a few dozen cells, so that breaking one cell in the
// middle of the colony is a real test of the scan.
World grownWorld()
{
    // The loop has no limit of its own: it ends only because this seed's run reaches 40 cells. The
    // cases below index up to colony[11], so they rely on that size.
    World w = testkit::startedWorld(8);
    while (w.colony().size() < 40) tick(w);
    return w;
}

// The parts of a grown world that the check reads, to be broken one by one.
struct Parts {
    std::vector<Cell> colony;
    std::vector<Cell> pendingBirths;
    int32_t birthCount;
};

// Grows the world anew on each call, so damage done by one case cannot reach the next.
Parts grownParts()
{
    const World w = grownWorld();
    return {w.colony(), w.pendingBirths(), w.birthCount};
}

std::string check(const Parts& parts) { return brokenInvariant(parts.colony, parts.pendingBirths, parts.birthCount); }

TEST(BrokenInvariant, HoldsAtStartAndThroughARun)
{
    World w = testkit::startedWorld(8);
    EXPECT_EQ(brokenInvariant(w), "");
    for (int i = 0; i < 200; ++i) {
        tick(w);
        // ASSERT stops at the first bad tick, as later ones would only repeat the fault.
        ASSERT_EQ(brokenInvariant(w), "") << "after tick " << i + 1;
    }
    // Guards against a run that stays tiny and so passes without testing much.
    EXPECT_GT(w.colony().size(), 1000u);
}

TEST(BrokenInvariant, EdgesOfEveryRangeStillHold)
{
    const std::function<void(Parts&)> edges[] = {
        [](Parts& w) { w.colony[5].state = {0.0f, 1.0f, 0.0f, 1.0f, -0.0f, 1.0f}; },
        [](Parts& w) { w.colony[5].generationsLeft = 0; },
        [](Parts& w) { w.colony[5].generationsLeft = INITIAL_GENERATIONS; },
        [](Parts& w) {
            // Both axes sit at their limit together, so the reach must be measured per axis: a
            // straight-line distance would be about 141 and fail.
            w.colony[5].x = SEED_X + 100;
            w.colony[5].y = SEED_Y - 100;
        },
        [](Parts& w) {
            w.colony[5].x = SEED_X - 100;
            w.colony[5].y = SEED_Y + 100;
        },
    };
    for (size_t i = 0; i < std::size(edges); ++i) {
        Parts w = grownParts();
        edges[i](w);
        EXPECT_EQ(check(w), "") << "edge case " << i;
    }
}

TEST(BrokenInvariant, NamesWhatBroke)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        // One of the lambdas captures nan, so a plain function pointer would not hold them all.
        std::function<void(Parts&)> breakIt;
        const char* message;
    };
    const Case cases[] = {
        {"a child left pending", [](Parts& w) { w.pendingBirths.push_back(testkit::cellAt(0, 0)); },
         "pendingBirths holds 1 cells between ticks"},
        {"a birth not counted", [](Parts& w) { --w.birthCount; }, "not birthCount + 1"},
        {"a birth counted twice", [](Parts& w) { ++w.birthCount; }, "not birthCount + 1"},
        {"an empty colony", [](Parts& w) {
             w.colony.clear();
             w.birthCount = 0;
         }, "colony holds 0 cells, not birthCount + 1 = 1"},
        {"two cells on one square", [](Parts& w) {
             Cell twin = w.colony[3];
             w.colony.push_back(twin);
             // Keeps the size equal to birthCount + 1, so the shared square is the only fault left
             // to report.
             ++w.birthCount;
         }, "stands on the square of cell 3"},
        {"a value below 0", [](Parts& w) { w.colony[7].state[2] = -1e-7f; }, "cell 7 at (" },
        {"a value just above 1", [](Parts& w) { w.colony[7].state[5] = std::nextafter(1.0f, 2.0f); },
         "state[5] = 1.00000012, outside [0, 1]"},
        {"a NaN value", [nan](Parts& w) { w.colony[7].state[0] = nan; }, "state[0] = nan"},
        {"generationsLeft below 0", [](Parts& w) { w.colony[9].generationsLeft = -1; },
         "has generationsLeft -1, outside 0..100"},
        {"generationsLeft above 100", [](Parts& w) { w.colony[9].generationsLeft = 101; },
         "has generationsLeft 101"},
        {"a cell too far right", [](Parts& w) { w.colony[11].x = SEED_X + 101; }, "more than 100 squares"},
        {"a cell too far up", [](Parts& w) { w.colony[11].y = SEED_Y - 101; }, "more than 100 squares"},
        // Differences are taken in 64 bits: the far end of the grid is not near.
        {"a cell at the grid's end", [](Parts& w) { w.colony[11].x = std::numeric_limits<int32_t>::min(); },
         "more than 100 squares"},
    };
    for (const Case& c : cases) {
        Parts w = grownParts();
        c.breakIt(w);
        const std::string message = check(w);
        // Looks for a fragment, not the whole text. An empty result contains none of the
        // fragments, so a fault that goes unnoticed fails here too.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": got '" << message << "'";
    }
}

TEST(BrokenAfterTick, NamesEachFault)
{
    // A world after some tick of a growing run: the seed cell and a child to
    // its left, tick 6, one birth.
    const auto grown = [] {
        World w = testkit::startedWorld(11);
        replaceColony(w, {testkit::cellAt(SEED_X, SEED_Y), testkit::cellAt(SEED_X - 1, SEED_Y, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 99)});
        w.tickCount = 6;
        w.birthCount = 1;
        return w;
    };
    struct Case {
        const char* name;
        World w;
        // Holds the number of children placed, then whether the run restarted.
        TickReport report;
        int32_t tickBefore, birthsBefore;
        const char* fault;  // "" when none
    };
    const World seedOnly = testkit::startedWorld(11);
    // Three of these copies stay as they are: for restartedLate, restartLeftCells and miscounted
    // the fault lies in the report or the earlier counts.
    World restartedLate = seedOnly, restartLeftCells = grown(), trial = seedOnly, skipped = grown(), miscounted = grown(),
          wrongCount = grown(), outOfReach = grown();
    trial.tickCount = 3;
    skipped.tickCount = 7;
    // Agrees with the report, 1 birth before plus 3 placed, but not with the 2 cells in the
    // colony, so only the invariant can catch it.
    wrongCount.birthCount = 4;
    outOfReach.birthCount = 2;
    // The counts all agree: 1 + 1 births and 3 cells. The cell is also within 100 squares on each
    // axis. But 50 + 50 steps from the seed cell need 100 generations, and generationsLeft 1 means
    // only 99 were used.
    addCell(outOfReach, testkit::cellAt(SEED_X + 50, SEED_Y + 50, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 1));
    const Case cases[] = {
        {"a grown run", grown(), {0, false}, 5, 1, ""},
        {"a restart on the third tick", seedOnly, {0, true}, 2, 0, ""},
        {"a restart late", restartedLate, {0, true}, 5, 0, "restarted, but it was not the third tick of a run on trial"},
        {"a restart of a grown run", seedOnly, {0, true}, 2, 1, "restarted, but it was not the third tick of a run on trial"},
        {"a restart with cells", restartLeftCells, {0, true}, 2, 0, "a restart left more than the seed cell"},
        {"a trial kept", trial, {0, false}, 2, 0, "a run on trial outlived its third tick"},
        {"two ticks in one", skipped, {0, false}, 5, 1, "tickCount did not go up by one"},
        {"a birth not counted", miscounted, {1, false}, 5, 1, "birthCount did not count the placed children"},
        {"an invariant", wrongCount, {3, false}, 5, 1, "colony"},
        {"the lineage bound", outOfReach, {1, false}, 5, 1, "cell at (230, 150) has generationsLeft 1 but is 100 generations"},
    };
    for (const Case& c : cases) {
        const std::string fault = brokenAfterTick(c.w, c.report, c.tickBefore, c.birthsBefore);
        // An empty fault needs its own comparison, because find("") succeeds on every string and
        // would let any message pass.
        if (*c.fault == '\0') {
            EXPECT_EQ(fault, "") << c.name;
        } else {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
        }
    }
}

}  // namespace
}  // namespace fennowort

// Every way the tick can take its pass (sim/detail/paths.h) against the plain
// tick of testkit/reference.h, tick for tick; and the levels that the passes
// by level rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "detail/machinery.h"
#include "detail/paths.h"
#include "fennowort/restart.h"
#include "fennowort/state.h"
#include "fennowort/tick.h"
#include "testkit/reference.h"
#include "testkit/scenarios.h"
#include "testkit/side_by_side.h"

namespace fennowort::detail {
namespace {

using enum Action;
using enum ConditionKind;
using enum Op;
using testkit::cellAt;
using testkit::emptyWorld;

class ForcedPath : public ::testing::TestWithParam<TickPath> {
protected:
    void SetUp() override
    {
        if (GetParam() == TickPath::LevelsEightLanes && !eightLanesAvailable())
            GTEST_SKIP() << "this build or processor has no eight-lane turns";
        if (GetParam() == TickPath::LevelsEmitted && !emittedCodeAvailable())
            GTEST_SKIP() << "no machine code here: " << emittedCodeAbsence();
    }

    // Both ticks side by side, this path against the plain tick.
    void runSideBySide(World fast, int ticks, const std::string& what, bool isRun = false)
    {
        const TickPath path = GetParam();
        testkit::runSideBySide(std::move(fast), ticks, what, [path](World& w) { return tickWith(w, path); }, isRun);
    }
};

// Random colonies and genomes: near the seed, far from it, across zero, and
// against both ends of the 32-bit range, where the grid does not wrap around.
TEST_P(ForcedPath, MatchesThePlainTickOnRandomColonies)
{
    struct Place {
        int32_t left, top;
    };
    const Place places[] = {
        {SEED_X - 10, SEED_Y - 10},
        {-1'000'000, -2'000'000},
        {-20, -5},
        {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<int32_t>::max() - 20, std::numeric_limits<int32_t>::max() - 20},
        {std::numeric_limits<int32_t>::max() - 10, std::numeric_limits<int32_t>::min()},
    };
    Random random(4242);
    int scenario = 0;
    for (const Place& place : places) {
        for (int round = 0; round < 10; ++round, ++scenario) {
            World w = emptyWorld();
            if (round % 3 == 0) setGenome(w, buildGenome(random, w.conditionsPerRule));
            else setGenome(w, testkit::randomGenome(random, 1 + drawBelow(random, 120)));
            // Dense and sparse blocks, so that levels hold one cell or many.
            const int count = 1 + drawBelow(random, 400);
            const int32_t side = 2 + drawBelow(random, 30);
            const int cells = std::min(count, side * side);
            replaceColony(w, testkit::randomColony(random, cells, place.left, place.top, side));
            runSideBySide(w, 20, "scenario " + std::to_string(scenario));
            if (HasFatalFailure()) return;
        }
    }
}

// Codes that the generator never makes: other actions, kinds and ops, slots,
// directions and state indexes out of range, rules without conditions.
TEST_P(ForcedPath, MatchesThePlainTickWithOddCodes)
{
    const int32_t odd[] = {-1, 1, 3, 7, 8, 53, 54, 100, std::numeric_limits<int32_t>::min(),
                           std::numeric_limits<int32_t>::max()};
    auto oddCode = [&](Random& random) { return odd[drawBelow(random, static_cast<int32_t>(std::size(odd)))]; };
    Random random(777);
    for (int round = 0; round < 30; ++round) {
        World w = emptyWorld();
        Genome genome = testkit::randomGenome(random, 20 + drawBelow(random, 80));
        for (Rule& rule : genome) {
            if (drawBelow(random, 8) == 0) rule.action = static_cast<Action>(oddCode(random));
            if (drawBelow(random, 8) == 0) rule.op = static_cast<Op>(oddCode(random));
            if (drawBelow(random, 8) == 0) rule.direction = oddCode(random);
            if (drawBelow(random, 8) == 0) rule.stateIndex = oddCode(random);
            if (drawBelow(random, 10) == 0) rule.conditions.clear();
            for (Condition& condition : rule.conditions) {
                if (drawBelow(random, 8) == 0) condition.kind = static_cast<ConditionKind>(oddCode(random));
                if (drawBelow(random, 20) == 0) condition.slotA = oddCode(random);
                if (drawBelow(random, 20) == 0) condition.slotB = oddCode(random);
            }
        }
        setGenome(w, genome);
        const int32_t side = 4 + drawBelow(random, 20);
        replaceColony(w, testkit::randomColony(random, side * side / 2, SEED_X, SEED_Y, side));
        runSideBySide(w, 12, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

// Whole runs: the genome search with its restarts, and growth, with the
// invariants of a run after every tick.
TEST_P(ForcedPath, MatchesThePlainTickFromStartUpThroughRestarts)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        runSideBySide(testkit::startedWorld(seed), 40, "seed " + std::to_string(seed), true);
        if (HasFatalFailure()) return;
    }
}

// A full block, where every level is many batches of eight wide, and the
// colony replaced in the middle of a run by a smaller and a larger one.
TEST_P(ForcedPath, MatchesThePlainTickOnFullBlocksAndReplacedColonies)
{
    World w = emptyWorld();
    Random random(5);
    for (int32_t y = 0; y < 50; ++y) {
        for (int32_t x = 0; x < 50; ++x) {
            Cell cell = randomCell(random);
            cell.x = x;
            cell.y = y;
            cell.generationsLeft = std::max(std::abs(x - 25), std::abs(y - 25)) % 3;
            addCell(w, cell);
        }
    }
    runSideBySide(w, 4, "50 x 50 block");
    if (HasFatalFailure()) return;

    World grown = testkit::startedWorld(1129);
    for (int i = 0; i < 60; ++i) tickWith(grown, GetParam());
    for (const int cells : {7, 300, 1200}) {
        World replaced = grown;
        replaceColony(replaced, testkit::randomColony(random, cells, SEED_X - 20, SEED_Y - 20, 40));
        runSideBySide(replaced, 8, "replaced by " + std::to_string(cells) + " cells");
        if (HasFatalFailure()) return;
    }
}

// Levels of every width from 1 to 40 cells: a row of cells two squares
// apart comes first in colony order, so all of level 0, with or without
// generations left; the squares around them follow, most of them taken, so
// that some of the row's cells have every square around them taken and the
// others may bud. Then the levels that their children make, where some cells
// divide onto taken squares, and cells found unable to bud in one tick go
// sixteen at a time in the next, with the others eight at a time.
TEST_P(ForcedPath, MatchesThePlainTickOnLevelsOfEveryWidth)
{
    Random random(99);
    for (int32_t width = 1; width <= 40; ++width) {
        World w = emptyWorld();
        w.birthCount = 1;
        setGenome(w, testkit::randomGenome(random, 60));
        std::vector<Cell> cells;
        auto add = [&](int32_t x, int32_t y) {
            Cell cell = randomCell(random);
            cell.x = x;
            cell.y = y;
            cell.generationsLeft = drawBelow(random, 4);
            cells.push_back(cell);
        };
        for (int32_t i = 0; i < width; ++i) add(2 * i, 0);
        for (int32_t y = -1; y <= 1; ++y) {
            for (int32_t x = -1; x < 2 * width; ++x)
                if ((y != 0 || x % 2 != 0) && drawBelow(random, 8) != 0) add(x, y);
        }
        replaceColony(w, std::move(cells));
        runSideBySide(w, 5, "width " + std::to_string(width));
        if (HasFatalFailure()) return;
    }
}

// The tick keeps the compiled genome until setGenome changes the genome; a
// change of any field between ticks acts from the next tick on, a genome that
// was put back acts as itself again, and a new genome set on a copy of the
// world leaves the world's own as it was.
TEST_P(ForcedPath, FollowsTheGenomeChangedBetweenTicks)
{
    World fast = testkit::startedWorld(1129);
    for (int i = 0; i < 40; ++i) tickWith(fast, GetParam());
    World plain = fast;
    const Genome original = fast.genome;
    Random random(31);
    using Change = void (*)(Random&, Genome&);
    const Change changes[] = {
        [](Random& r, Genome& g) { g[static_cast<size_t>(drawBelow(r, 90))].amount *= 0.5f; },
        [](Random& r, Genome& g) { g[static_cast<size_t>(drawBelow(r, 90))].conditions[0].slotA = drawBelow(r, 54); },
        [](Random& r, Genome& g) {
            Condition& c = g[static_cast<size_t>(drawBelow(r, 90))].conditions[0];
            c.kind = c.kind == AtMost ? AtLeast : AtMost;
        },
        [](Random& r, Genome& g) {
            Rule& rule = g[static_cast<size_t>(drawBelow(r, 90))];
            rule.action = rule.action == Divide ? Modify : Divide;
        },
        [](Random& r, Genome& g) { g[static_cast<size_t>(drawBelow(r, 90))].stateIndex = drawBelow(r, 6); },
        [](Random& r, Genome& g) { g[static_cast<size_t>(drawBelow(r, 90))].direction = drawBelow(r, 8); },
        [](Random& r, Genome& g) { g[static_cast<size_t>(drawBelow(r, 90))].childDelta[2] = 0.05f; },
        [](Random& r, Genome& g) { g[static_cast<size_t>(drawBelow(r, 90))].op = Op{drawBelow(r, 3)}; },
        [](Random& r, Genome& g) {
            int32_t conditionsPerRule = 1;
            g = buildGenome(r, conditionsPerRule);
        },
    };
    for (int round = 0; round < 3; ++round) {
        for (size_t change = 0; change < std::size(changes); ++change) {
            Random forFast = random;
            Genome forFastGenome = fast.genome;
            Genome forPlainGenome = plain.genome;
            changes[change](forFast, forFastGenome);
            changes[change](random, forPlainGenome);
            setGenome(fast, forFastGenome);
            setGenome(plain, forPlainGenome);
            const std::string where = "round " + std::to_string(round) + ", change " + std::to_string(change);
            ASSERT_EQ(tickWith(fast, GetParam()), testkit::referenceTick(plain)) << where;
            testkit::expectSameWorld(fast, plain, where);
            if (HasFatalFailure()) return;
            setGenome(fast, original);
            setGenome(plain, original);
            ASSERT_EQ(tickWith(fast, GetParam()), testkit::referenceTick(plain)) << where << ", put back";
            testkit::expectSameWorld(fast, plain, where + ", put back");
            if (HasFatalFailure()) return;
        }
    }
    World copy = fast;
    setGenome(copy, testkit::randomGenome(random, 90));
    tickWith(copy, GetParam());
    ASSERT_EQ(tickWith(fast, GetParam()), testkit::referenceTick(plain)) << "beside a copy with another genome";
    testkit::expectSameWorld(fast, plain, "beside a copy with another genome");
}

// Values the generator never makes, on both sides of every rule: NaNs
// (quiet, signalling, either sign), zeros of both signs, infinities, the
// smallest subnormal, values above 1 and below 0, in the cells and in the
// amounts, with amounts of exactly 1 and 0 among them. Every state value
// must come out with the bits that the plain tick gives it, but for which
// NaN a NaN is: of two NaN operands, which one a multiply or an add passes
// on is left open by IEEE 754 and by C++ (the compiler may swap them), so any
// quiet NaN stands for any other. A signalling NaN stays one only where no
// operation touched it, so it must stay just where the plain tick keeps it.
TEST_P(ForcedPath, MatchesThePlainTickBitForBitOnSpecialValues)
{
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f,
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::signaling_NaN(), std::numeric_limits<float>::denorm_min(),
                              std::nextafter(1.0f, 2.0f), std::nextafter(0.0f, -1.0f)};
    auto special = [&](Random& random) { return specials[drawBelow(random, static_cast<int32_t>(std::size(specials)))]; };
    auto sameBits = [](const Cell& a, const Cell& b) {
        for (size_t k = 0; k < a.state.size(); ++k) {
            const auto x = std::bit_cast<uint32_t>(a.state[k]);
            const auto y = std::bit_cast<uint32_t>(b.state[k]);
            constexpr uint32_t quiet = 1u << 22;
            if (std::isnan(a.state[k]) && std::isnan(b.state[k]) && (x & quiet) == (y & quiet) && (x & quiet) != 0)
                continue;
            if (x != y) return false;
        }
        return a.x == b.x && a.y == b.y && a.hasDivided == b.hasDivided && a.generationsLeft == b.generationsLeft;
    };
    Random random(2718);
    // Rounds 12 on: blocks whose levels are wide enough for batches of
    // sixteen, every other one of cells that cannot divide (so that every
    // full batch of any width buds nothing), the others of cells of which
    // only those with every square around them taken bud nothing.
    for (int round = 0; round < 18; ++round) {
        World fast = emptyWorld();
        fast.birthCount = 1;
        Genome genome = testkit::randomGenome(random, 30 + drawBelow(random, 60));
        for (Rule& rule : genome) {
            if (drawBelow(random, 3) == 0) rule.amount = special(random);
            if (drawBelow(random, 4) == 0) rule.childDelta[static_cast<size_t>(drawBelow(random, 6))] = special(random);
        }
        setGenome(fast, genome);
        const int32_t side = round < 12 ? 12 + drawBelow(random, 10) : 40 + drawBelow(random, 10);
        std::vector<Cell> cells = testkit::randomColony(random, side * side, 0, 0, side);
        for (Cell& cell : cells) {
            for (float& value : cell.state)
                if (drawBelow(random, 3) == 0) value = special(random);
            if (round >= 12 && round % 2 == 0) cell.generationsLeft = 0;
        }
        replaceColony(fast, std::move(cells));
        World plain = fast;
        for (int t = 1; t <= 3; ++t) {
            const std::string where = "round " + std::to_string(round) + ", tick " + std::to_string(t);
            ASSERT_EQ(tickWith(fast, GetParam()), testkit::referenceTick(plain)) << where;
            ASSERT_EQ(fast.colony().size(), plain.colony().size()) << where;
            for (size_t i = 0; i < fast.colony().size(); ++i)
                ASSERT_TRUE(sameBits(fast.colony()[i], plain.colony()[i])) << where << ", cell " << i << ": "
                    << ::testing::PrintToString(fast.colony()[i]) << " against "
                    << ::testing::PrintToString(plain.colony()[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, ForcedPath,
                         ::testing::Values(TickPath::ColonyOrder, TickPath::LevelsOneByOne, TickPath::LevelsEightLanes, TickPath::LevelsEmitted,
                                           TickPath::LevelsSixteenLanes, TickPath::Automatic),
                         [](const ::testing::TestParamInfo<TickPath>& info) {
                             switch (info.param) {
                             case TickPath::ColonyOrder: return std::string("colonyOrder");
                             case TickPath::LevelsOneByOne: return std::string("levelsOneByOne");
                             case TickPath::LevelsEightLanes: return std::string("levelsEightLanes");
                             case TickPath::LevelsEmitted: return std::string("levelsEmitted");
                             case TickPath::LevelsSixteenLanes: return std::string("levelsSixteenLanes");
                             default: return std::string("automatic");
                             }
                         });

// One world whose ticks take the paths in turn, so that the one-cell turns
// change cells between eight-lane passes (the rows the eight-lane turns
// gather from must follow): seeds grown past the eight-lane size, random
// colonies, through restarts.
TEST(TickPaths, ChangingPathFromTickToTickMatchesThePlainTick)
{
    const TickPath cycle[] = {TickPath::LevelsEmitted,      TickPath::ColonyOrder,        TickPath::LevelsEightLanes,
                              TickPath::LevelsEmitted,      TickPath::LevelsOneByOne,     TickPath::LevelsEightLanes,
                              TickPath::LevelsEmitted,      TickPath::LevelsEmitted,      TickPath::ColonyOrder,
                              TickPath::LevelsSixteenLanes, TickPath::ColonyOrder,        TickPath::LevelsSixteenLanes,
                              TickPath::LevelsSixteenLanes, TickPath::LevelsEmitted,      TickPath::LevelsOneByOne};
    auto tickInTurn = [&cycle, at = std::size_t{0}](World& w) mutable {
        return tickWith(w, cycle[at++ % std::size(cycle)]);
    };
    for (const uint32_t seed : {1129u, 3u}) {
        testkit::runSideBySide(testkit::startedWorld(seed), 70, "seed " + std::to_string(seed), tickInTurn, true);
        if (::testing::Test::HasFatalFailure()) return;
    }
    Random random(11);
    World w = emptyWorld();
    w.birthCount = 1;
    replaceColony(w, testkit::randomColony(random, 600, -30, -30, 40));
    testkit::runSideBySide(w, 30, "random colony", tickInTurn);
    if (::testing::Test::HasFatalFailure()) return;
    // A full block, whose inner cells cannot bud: levels of them go sixteen
    // at a time, where the processor has it.
    World block = emptyWorld();
    block.birthCount = 1;
    replaceColony(block, testkit::randomColony(random, 1600, -20, -20, 40));
    testkit::runSideBySide(block, 30, "full block", tickInTurn);
}

// The eight-lane turns leave the cells' new state values in the rows; the
// cells are written when the colony is next read. Runs of ticks with no read
// between them, path changes and restarts among them, then a copy, a move,
// the state hash and the one-cell turns each read the cells: the plain
// tick's results every time.
TEST(TickPaths, CellsWrittenOnlyWhenReadMatchThePlainTick)
{
    if (!eightLanesAvailable()) GTEST_SKIP() << "this build or processor has no eight-lane turns";
    const TickPath cycle[] = {TickPath::LevelsEmitted, TickPath::LevelsEmitted,  TickPath::LevelsEightLanes,
                              TickPath::ColonyOrder,   TickPath::LevelsEmitted,  TickPath::LevelsOneByOne};
    for (const uint32_t seed : {1129u, 3u}) {
        const std::string what = "seed " + std::to_string(seed);
        World fast = testkit::startedWorld(seed);
        World plain = fast;
        std::size_t at = 0;
        for (int stretch = 1; stretch <= 12; ++stretch) {
            // Ticks without a read of the colony: 1 to 5 of them.
            for (int t = 0; t < 1 + stretch % 5; ++t) {
                const TickReport fastReport = tickWith(fast, cycle[at++ % std::size(cycle)]);
                ASSERT_EQ(fastReport, testkit::referenceTick(plain)) << what;
            }
            const std::string where = what + ", stretch " + std::to_string(stretch);
            switch (stretch % 3) {
            case 0: {
                const World copy = fast;
                testkit::expectSameWorld(copy, plain, where + ", a copy");
                break;
            }
            case 1: {
                World moved = std::move(fast);
                EXPECT_TRUE(fast.colony().empty()) << where;
                fast = std::move(moved);
                break;
            }
            default: ASSERT_EQ(stateHash(fast), stateHash(plain)) << where; break;
            }
            testkit::expectSameWorld(fast, plain, where);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// Reading the colony of one world from several threads at once, right after
// an eight-lane tick: each reader sees the cells written once, whole.
TEST(TickPaths, ColonyReadFromSeveralThreadsAfterEightLaneTurns)
{
    if (!eightLanesAvailable()) GTEST_SKIP() << "this build or processor has no eight-lane turns";
    World plain = testkit::fullColony();
    testkit::referenceTick(plain);
    for (int round = 0; round < 20; ++round) {
        World fast = testkit::fullColony();
        tickWith(fast, TickPath::LevelsEightLanes);
        constexpr int READERS = 4;
        std::vector<std::vector<Cell>> seen(READERS);
        std::atomic<int> waiting{READERS};
        std::vector<std::thread> readers;
        for (int r = 0; r < READERS; ++r) {
            readers.emplace_back([&, r] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) std::this_thread::yield();
                seen[static_cast<std::size_t>(r)] = std::as_const(fast).colony();
            });
        }
        for (std::thread& reader : readers) reader.join();
        for (const std::vector<Cell>& cells : seen) ASSERT_EQ(cells, plain.colony()) << "round " << round;
    }
}

// What the passes by level rely on: cells of one level are never neighbours
// and each cell's earlier neighbours all have lower levels; and the levels
// that the core keeps in step with the colony are the ones a fresh count
// from the colony gives (each cell, in colony order, on the first level with
// fewer than TurnLevels::MOST cells above all its earlier neighbours'), after
// addCell, ticks, replaceColony and restarts.
void expectLevelsOf(World& w, const std::string& where)
{
    const std::vector<Cell>& colony = w.colony();
    detail::TickMachinery& machinery = detail::WorldAccess::machinery(w);
    ASSERT_EQ(machinery.levels.size(), colony.size()) << where;
    std::vector<uint32_t> fresh(colony.size(), 0);
    std::vector<size_t> sizes;
    for (size_t i = 0; i < colony.size(); ++i) {
        uint32_t above = 0;
        for (size_t j = 0; j < i; ++j) {
            const int64_t dx = static_cast<int64_t>(colony[i].x) - colony[j].x;
            const int64_t dy = static_cast<int64_t>(colony[i].y) - colony[j].y;
            if (std::abs(dx) <= 1 && std::abs(dy) <= 1) above = std::max(above, fresh[j] + 1);
        }
        while (above < sizes.size() && sizes[above] == TurnLevels::MOST) ++above;
        if (above == sizes.size()) sizes.push_back(0);
        ++sizes[above];
        fresh[i] = above;
        ASSERT_EQ(machinery.levels.level(i), fresh[i]) << where << ", cell " << i;
    }
    size_t members = 0;
    ASSERT_EQ(machinery.levels.levelCount(), sizes.size()) << where;
    for (size_t level = 0; level < machinery.levels.levelCount(); ++level) {
        const std::span<const uint32_t> cells = machinery.levels.members(level);
        ASSERT_TRUE(std::is_sorted(cells.begin(), cells.end())) << where << ", level " << level;
        ASSERT_LE(cells.size(), TurnLevels::MOST) << where << ", level " << level;
        for (const uint32_t position : cells) ASSERT_EQ(fresh[position], level) << where;
        members += cells.size();
    }
    ASSERT_EQ(members, colony.size()) << where;
}

// The index against a scan of the colony: every square's position (NONE for
// the free squares around the cells) and every cell's links, present slots
// and row links, as cells are added (the lane links in step from the first
// cell, or made at the end); then again after clear(), which keeps the
// index's memory. The colonies lie across tile edges, across zero (where the
// tiles' unsigned coordinates jump from 0 to 2^32 - 1), at both ends of the
// 32-bit range, at all four corners of the range at once (where a grid that
// wrapped around would make neighbours of squares 2^32 - 1 apart), and spread
// so thin that the index needs hundreds of tiles.
TEST(SquareIndex, AgreesWithAScanOfTheColony)
{
    constexpr int32_t MIN = std::numeric_limits<int32_t>::min();
    constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
    struct Block {
        int count;
        int32_t left, top, side;
    };
    struct Case {
        const char* name;
        std::vector<Block> blocks;
    };
    const Case cases[] = {
        {"near the seed", {{300, SEED_X - 12, SEED_Y - 12, 25}}},
        {"across zero", {{200, -10, -10, 20}}},
        {"at the low end", {{150, MIN, MIN, 15}}},
        {"at the high end", {{150, MAX - 14, MAX - 14, 15}}},
        {"thin", {{400, -3000, 500, 2000}}},
        {"at every corner", {{50, MAX - 8, MAX - 8, 9}, {50, MIN, MIN, 9}, {50, MIN, MAX - 8, 9}, {50, MAX - 8, MIN, 9}}},
    };
    Random random(11);
    SquareIndex index;
    for (const Case& c : cases) {
        index.clear();
        if ((&c - cases) % 2 == 0) index.bringLaneLinksInStep();
        std::vector<Cell> colony;
        auto scanFind = [&](int64_t x, int64_t y) {
            for (size_t i = 0; i < colony.size(); ++i)
                if (colony[i].x == x && colony[i].y == y) return static_cast<int32_t>(i);
            return SquareIndex::NONE;
        };
        for (const Block& b : c.blocks) {
            for (const Cell& cell : testkit::randomColony(random, b.count, b.left, b.top, b.side)) {
                ASSERT_EQ(index.find(cell.x, cell.y), SquareIndex::NONE) << c.name;
                colony.push_back(cell);
                index.add(cell);
            }
        }
        index.bringLaneLinksInStep();
        ASSERT_EQ(index.size(), colony.size()) << c.name;
        for (size_t i = 0; i < colony.size(); ++i) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int64_t x = int64_t{colony[i].x} - dx, y = int64_t{colony[i].y} - dy;
                    const bool onGrid = x >= MIN && x <= MAX && y >= MIN && y <= MAX;
                    const int32_t want = onGrid ? scanFind(x, y) : SquareIndex::NONE;
                    if (onGrid) {
                        ASSERT_EQ(index.find(static_cast<int32_t>(x), static_cast<int32_t>(y)), want)
                            << c.name << ", square (" << x << ", " << y << ")";
                    }
                    ASSERT_EQ(index.links(static_cast<int32_t>(i))[static_cast<size_t>(slotOf(dx, dy))], want)
                        << c.name << ", cell " << i << ", slot " << slotOf(dx, dy);
                    ASSERT_EQ((index.presentSlots()[i] >> slotOf(dx, dy) & 1u) != 0, want != SquareIndex::NONE)
                        << c.name << ", cell " << i << ", present slot " << slotOf(dx, dy);
                    ASSERT_EQ(index.rowLinks(static_cast<int32_t>(i))[slotOf(dx, dy)], want * SquareIndex::ROW_UNITS)
                        << c.name << ", cell " << i << ", row link " << slotOf(dx, dy);
                }
            }
        }
    }
}

TEST(TurnLevels, KeptInStepWithTheColony)
{
    World w = testkit::startedWorld(1129);
    expectLevelsOf(w, "seed cell");
    addCell(w, cellAt(SEED_X, SEED_Y + 2));      // no earlier neighbour: level 0
    addCell(w, cellAt(SEED_X + 3, SEED_Y));      // level 0
    addCell(w, cellAt(SEED_X + 2, SEED_Y));      // next to the last one: level 1
    addCell(w, cellAt(SEED_X + 1, SEED_Y + 1));  // next to all four: level 2
    expectLevelsOf(w, "added cells");
    EXPECT_EQ(detail::WorldAccess::machinery(w).levels.level(3), 1u);
    EXPECT_EQ(detail::WorldAccess::machinery(w).levels.level(4), 2u);
    for (int t = 1; t <= 60; ++t) {
        tick(w);
        if (t % 15 == 0) expectLevelsOf(w, "tick " + std::to_string(t));
    }
    Random random(8);
    replaceColony(w, testkit::randomColony(random, 200, 0, 0, 20));
    expectLevelsOf(w, "replaced colony");
    // A block of 60 x 60 row by row, whose lowest levels would hold up to 30
    // cells, and then its cells shuffled: full levels are passed over.
    std::vector<Cell> block;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 60; ++x) block.push_back(cellAt(x, y));
    replaceColony(w, block);
    expectLevelsOf(w, "block row by row");
    for (size_t i = block.size() - 1; i > 0; --i)
        std::swap(block[i], block[static_cast<size_t>(random.draw()) % (i + 1)]);
    replaceColony(w, block);
    expectLevelsOf(w, "block shuffled");
    World copy = w;
    expectLevelsOf(copy, "copied world");
    restart(w, false);
    expectLevelsOf(w, "restart");
}

// Small colonies, and colonies whose levels hold a cell or two (a line),
// keep the one-cell turn; the batches are counted as the levels grow.
TEST(TickPaths, SmallOrThinColoniesKeepTheOneCellTurn)
{
    const TickPath lanes = eightLanesAvailable() ? TickPath::LevelsEmitted : TickPath::ColonyOrder;
    // A processor without AVX-512 keeps eight lanes for every colony, and so
    // does every processor where the sixteen lanes are not chosen.
    const TickPath wide = SIXTEEN_LANES_CHOSEN && sixteenLanesAvailable() ? TickPath::LevelsSixteenLanes : lanes;
    EXPECT_EQ(detail::automaticPath(1, 1), TickPath::ColonyOrder);
    EXPECT_EQ(detail::automaticPath(detail::EIGHT_LANES_FROM - 1, 1), TickPath::ColonyOrder);
    EXPECT_EQ(detail::automaticPath(detail::EIGHT_LANES_FROM, 1), lanes);
    EXPECT_EQ(detail::automaticPath(detail::SIXTEEN_LANES_FROM - 1, 1), lanes);
    EXPECT_EQ(detail::automaticPath(detail::SIXTEEN_LANES_FROM, 1), wide);
    EXPECT_EQ(detail::automaticPath(3000, 3000 / detail::SIXTEEN_LANES_MIN_FILL), wide);
    EXPECT_EQ(detail::automaticPath(3000, 3000 / detail::SIXTEEN_LANES_MIN_FILL + 1), lanes);
    EXPECT_EQ(detail::automaticPath(3000, 3000 / detail::EIGHT_LANES_MIN_FILL), lanes);
    EXPECT_EQ(detail::automaticPath(3000, 3000 / detail::EIGHT_LANES_MIN_FILL + 1), TickPath::ColonyOrder);

    World line = emptyWorld();
    for (int32_t x = 0; x < 200; ++x) addCell(line, cellAt(x, 0));
    EXPECT_EQ(detail::WorldAccess::machinery(line).levels.batches(), 200u);  // 200 levels of one cell
    World block = emptyWorld();
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) addCell(block, cellAt(x, y));
    const TurnLevels& levels = detail::WorldAccess::machinery(block).levels;
    size_t batches = 0;
    for (size_t level = 0; level < levels.levelCount(); ++level) batches += (levels.members(level).size() + 7) / 8;
    EXPECT_EQ(levels.batches(), batches);
    EXPECT_EQ(detail::automaticPath(line.colony().size(), 200), TickPath::ColonyOrder);
}

// The machine code is made once a genome, the first time its turns go eight
// at a time, and copies of the world run the same code.
TEST(TickPaths, MachineCodeIsMadeOnceAGenomeAndSharedByCopies)
{
    if (!emittedCodeAvailable()) GTEST_SKIP() << "no machine code here: " << emittedCodeAbsence();
    World w = emptyWorld();
    w.birthCount = 1;
    Random random(6);
    replaceColony(w, testkit::randomColony(random, 400, 0, 0, 20));
    tickWith(w, TickPath::ColonyOrder);
    detail::TickMachinery& machinery = detail::WorldAccess::machinery(w);
    tickWith(w, TickPath::Automatic);
    const EmittedFunctions* code = machinery.emitCode();
    ASSERT_NE(code, nullptr);
    tickWith(w, TickPath::Automatic);
    EXPECT_EQ(machinery.emitCode(), code);
    World copy = w;
    EXPECT_EQ(detail::WorldAccess::machinery(copy).emitCode(), code);
    Genome shorter = copy.genome;
    shorter.pop_back();
    setGenome(copy, shorter);
    tickWith(copy, TickPath::LevelsEightLanes);
    EXPECT_EQ(machinery.emitCode(), code);
}

// The same for the sixteen-lane code, which a genome makes apart.
TEST(TickPaths, SixteenLaneCodeIsMadeOnceAGenomeAndSharedByCopies)
{
    if (!sixteenLanesAvailable()) GTEST_SKIP() << "no sixteen lanes here: " << sixteenLanesAbsence();
    World w = emptyWorld();
    w.birthCount = 1;
    Random random(6);
    // Cells that cannot divide, in levels wide enough for sixteen lanes.
    std::vector<Cell> cells = testkit::randomColony(random, 1600, 0, 0, 40);
    for (Cell& cell : cells) cell.generationsLeft = 0;
    replaceColony(w, std::move(cells));
    detail::TickMachinery& machinery = detail::WorldAccess::machinery(w);
    tickWith(w, TickPath::LevelsSixteenLanes);
    const SixteenLaneFunctions* code = machinery.emitSixteenCode();
    ASSERT_NE(code, nullptr);
    tickWith(w, TickPath::LevelsSixteenLanes);
    EXPECT_EQ(machinery.emitSixteenCode(), code);
    World copy = w;
    EXPECT_EQ(detail::WorldAccess::machinery(copy).emitSixteenCode(), code);
    Genome shorter = copy.genome;
    shorter.pop_back();
    setGenome(copy, shorter);
    tickWith(copy, TickPath::LevelsSixteenLanes);
    EXPECT_EQ(machinery.emitSixteenCode(), code);
}

// The memory of a genome's machine code is kept for the code of later
// genomes, and taken again only once no world runs the code in it: a copy
// that still runs its code keeps it, while the world it was copied from
// makes code for other genomes.
TEST(TickPaths, MachineCodeMemoryIsTakenAgainOnlyOnceNoWorldRunsItsCode)
{
    if (!emittedCodeAvailable()) GTEST_SKIP() << "no machine code here: " << emittedCodeAbsence();
    const TickPath path = sixteenLanesAvailable() ? TickPath::LevelsSixteenLanes : TickPath::LevelsEmitted;
    const auto tick = [path](World& world) { return tickWith(world, path); };
    Random random(11);
    World w = emptyWorld();
    w.birthCount = 1;
    replaceColony(w, testkit::randomColony(random, 1600, 0, 0, 40));
    for (int round = 0; round < 4; ++round) {
        const std::string where = "round " + std::to_string(round);
        setGenome(w, buildGenome(random, w.conditionsPerRule));
        tick(w);
        World copy = w;
        setGenome(w, buildGenome(random, w.conditionsPerRule));
        tick(w);
        testkit::runSideBySide(copy, 3, where + ", the copy", tick);
        testkit::runSideBySide(w, 3, where, tick);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace fennowort::detail

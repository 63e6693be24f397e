// The measures beyond size on small shapes whose values were worked out by
// hand, placed at several places of the grid, the ends of the 32-bit range
// included; and the growth log over scripted runs with restarts.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "fennowort/world.h"
#include "measures/measures.h"

namespace fennowort {
namespace {

// Rows from the smallest y, '#' a cell; cells listed row by row from (x0, y0).
std::vector<Cell> shape(const std::vector<std::string>& rows, int32_t x0, int32_t y0)
{
    std::vector<Cell> cells;
    for (size_t v = 0; v < rows.size(); ++v)
        for (size_t u = 0; u < rows[v].size(); ++u)
            if (rows[v][u] == '#') {
                Cell cell;
                cell.x = x0 + static_cast<int32_t>(u);
                cell.y = y0 + static_cast<int32_t>(v);
                cells.push_back(cell);
            }
    return cells;
}

struct ShapeCase {
    const char* name;
    std::vector<std::string> rows;
    uint32_t symmetry;
    uint32_t lz;
};

const ShapeCase SHAPES[] = {
    // 1 | "1"
    {"lone cell", {"#"}, 1000, 1},
    // 1 | 11 | 11 (a repeat)
    {"straight line", {"#####"}, 1000, 3},
    {"upright line", {"#", "#", "#", "#", "#"}, 1000, 3},
    // The half turn keeps it; 100 010 001: 1 | 0 | 00 | 10 | 001
    {"diagonal line", {"#..", ".#.", "..#"}, 1000, 5},
    // Top-bottom keeps 3 of 4, the left-right mirror and the half turn 2:
    // 10 10 11: 1 | 0 | 10 | 11
    {"L", {"#.", "#.", "##"}, 750, 4},
    // 010 111 010: 0 | 1 | 01 | 11 | 010
    {"plus sign", {".#.", "###", ".#."}, 1000, 5},
    // Only the diagonal through the missing corner keeps every cell, and the
    // diagonals count only in a square box: 1 | 11 | 111 | 110
    {"square without a corner", {"###", "###", "##."}, 1000, 4},
    // No diagonal in a box that is not square: each symmetry sends one cell
    // to the gap, 10 of 11. 1111 1111 1110: 1 | 11 | 111 | 1111 | 10
    {"wide box without a corner", {"####", "####", "###."}, 909, 5},
    // 111 111: 1 | 11 | 111
    {"2 x 3 block", {"##", "##", "##"}, 1000, 3},
    // Only the half turn keeps 2 of 3: floor(666.67). 100 011: 1 | 0 | 00 | 11
    {"rounded down", {"#..", ".##"}, 666, 4},
};

TEST(Measures, SmallShapesWherever)
{
    const std::pair<int32_t, int32_t> places[] = {{0, 0}, {180, 100}, {-7, -300}, {INT32_MIN, INT32_MIN},
                                                  {INT32_MAX - 4, INT32_MAX - 4}};
    for (const ShapeCase& c : SHAPES) {
        for (const auto& [x, y] : places) {
            const std::vector<Cell> cells = shape(c.rows, x, y);
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(x) + ", " + std::to_string(y));
            EXPECT_EQ(symmetry(cells), c.symmetry);
            EXPECT_EQ(lzPhrases(cells), c.lz);
            const ShapeMeasures both = shapeMeasures(cells);
            EXPECT_EQ(both.symmetry, c.symmetry);
            EXPECT_EQ(both.lz, c.lz);
        }
    }
}

TEST(Measures, EmptyAndTooLarge)
{
    EXPECT_EQ(symmetry({}), 0u);
    EXPECT_EQ(lzPhrases({}), 0u);
    EXPECT_EQ(shapeMeasures({}).symmetry, 0u);
    EXPECT_EQ(shapeMeasures({}).lz, 0u);
    // Two cells at opposite ends of the grid: a box no run can make, refused
    // with its size rather than allocated.
    const std::vector<Cell> far = {shape({"#"}, INT32_MIN, INT32_MIN)[0], shape({"#"}, INT32_MAX, INT32_MAX)[0]};
    EXPECT_THROW(symmetry(far), std::length_error);
    EXPECT_THROW(lzPhrases(far), std::length_error);
    EXPECT_THROW(shapeMeasures(far), std::length_error);
}

// A world whose current run is at `tick` with `cells` cells.
void observeAt(GrowthLog& log, World& w, int32_t tick, size_t cells)
{
    std::vector<Cell> colony(w.colony());
    colony.resize(std::min(colony.size(), cells));
    while (colony.size() < cells) colony.push_back(shape({"#"}, static_cast<int32_t>(colony.size()), 0)[0]);
    replaceColony(w, colony);
    w.tickCount = tick;
    log.observe(w);
}

TEST(Measures, HalfOverScriptedRuns)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, size_t>> ticks;  // (tick of the run, cells) as observed
        int32_t half;
    };
    const Case cases[] = {
        {"nothing observed", {}, 0},
        {"the seed alone", {{0, 1}}, 0},
        {"two cells: one is half", {{0, 1}, {1, 2}}, 0},
        {"three cells: two are half, rounded up", {{0, 1}, {1, 1}, {2, 2}, {3, 3}}, 2},
        {"seven cells need four", {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 7}}, 3},
        {"the size reached exactly at the last tick", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 9}}, 4},
        {"a restart starts over", {{0, 1}, {1, 30}, {2, 60}, {0, 1}, {1, 2}, {2, 2}, {3, 3}}, 1},
        {"a run seen again from an earlier tick starts over", {{0, 1}, {5, 40}, {3, 2}, {4, 4}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        GrowthLog log;
        for (const auto& [tick, cells] : c.ticks) observeAt(log, w, tick, cells);
        EXPECT_EQ(log.half(), c.half);
    }
}

}  // namespace
}  // namespace fennowort

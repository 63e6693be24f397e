/*
 * Checks a world against the rules that must hold between ticks and describes the first one
 * broken, or returns an empty string. brokenInvariant judges one state alone, the counts first and
 * then cell by cell. brokenAfterTick also needs the tick and birth counts from before the tick: it
 * checks how they moved, calls brokenInvariant, and last bounds each cell's generations by its
 * distance from the seed.
 */
#include "fennowort/check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace fennowort {

namespace {

std::string describe(size_t position, const Cell& cell)
{
    return "cell " + std::to_string(position) + " at (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) +
           ")";
}

// Enough digits to tell a value just above 1 from 1.
std::string showFloat(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

bool withinReach(int32_t coordinate, int32_t seed)
{
    // 64-bit difference: a coordinate near the ends of the 32-bit range must
    // not wrap into reach.
    const int64_t distance = static_cast<int64_t>(coordinate) - seed;
    return distance >= -MAX_SEED_DISTANCE && distance <= MAX_SEED_DISTANCE;
}

// Fewest generations from the seed square to a square (a, b) away from it.
int64_t generationsTo(int64_t a, int64_t b)
{
    // The formula fits steps to every neighbouring square but (+1, +1): (3, 2) takes 5
    // generations, while (3, -2) and (-3, -2) take 3.
    if (a > 0 && b > 0) return a + b;
    return std::max(std::abs(a), std::abs(b));
}

}  // namespace

std::string brokenInvariant(const World& w) { return brokenInvariant(w.colony(), w.pendingBirths(), w.birthCount); }

std::string brokenInvariant(const std::vector<Cell>& colony, const std::vector<Cell>& pendingBirths, int32_t birthCount)
{
    if (!pendingBirths.empty())
        return "pendingBirths holds " + std::to_string(pendingBirths.size()) + " cells between ticks";
    // Widened before adding, so the largest 32-bit birthCount does not overflow.
    const int64_t expected = static_cast<int64_t>(birthCount) + 1;
    if (static_cast<int64_t>(colony.size()) != expected)
        return "colony holds " + std::to_string(colony.size()) + " cells, not birthCount + 1 = " +
               std::to_string(expected);

    // Maps each square to the colony position of the first cell found on it.
    std::unordered_map<uint64_t, size_t> squares;
    squares.reserve(colony.size());
    for (size_t position = 0; position < colony.size(); ++position) {
        const Cell& cell = colony[position];
        if (!withinReach(cell.x, SEED_X) || !withinReach(cell.y, SEED_Y))
            return describe(position, cell) + " is more than " + std::to_string(MAX_SEED_DISTANCE) +
                   " squares from the seed square (" + std::to_string(SEED_X) + ", " + std::to_string(SEED_Y) + ")";
        if (cell.generationsLeft < 0 || cell.generationsLeft > INITIAL_GENERATIONS)
            return describe(position, cell) + " has generationsLeft " + std::to_string(cell.generationsLeft) +
                   ", outside 0.." + std::to_string(INITIAL_GENERATIONS);
        for (size_t k = 0; k < cell.state.size(); ++k) {
            const float value = cell.state[k];
            // Written so that NaN fails too.
            if (!(value >= 0.0f && value <= 1.0f))
                return describe(position, cell) + " has state[" + std::to_string(k) + "] = " +
                       showFloat(value) + ", outside [0, 1]";
        }
        // emplace leaves an existing entry alone, so found is the earlier cell and the message can
        // name both.
        const auto [found, added] = squares.emplace(squareKey(cell.x, cell.y), position);
        if (!added) return describe(position, cell) + " stands on the square of cell " + std::to_string(found->second);
    }
    return {};
}

std::string brokenAfterTick(const World& w, const TickReport& report, int32_t tickBefore, int32_t birthsBefore)
{
    if (report.restarted) {
        // Two ticks done and no birth yet is the one state from which the next tick may restart.
        if (!(tickBefore == 2 && birthsBefore == 0)) return "restarted, but it was not the third tick of a run on trial";
        if (w.colony().size() != 1 || w.birthCount != 0) return "a restart left more than the seed cell";
    } else {
        if (w.tickCount != wrappingAdd(tickBefore, 1)) return "tickCount did not go up by one";
        if (w.birthCount != wrappingAdd(birthsBefore, report.placed)) return "birthCount did not count the placed children";
        // The counterpart of the restart case: going from 2 to 3 ticks without a birth should have
        // been reported as a restart.
        if (w.tickCount > 2 && w.birthCount == 0) return "a run on trial outlived its third tick";
    }
    std::string broken = brokenInvariant(w);
    if (!broken.empty()) return broken;
    for (const Cell& cell : w.colony()) {
        // Tighter than the plain range check, since every generation spent on the way from the
        // seed must be missing from the count: a cell at offset (3, 2) may have at most
        // INITIAL_GENERATIONS - 5 left.
        const int64_t reach = generationsTo(static_cast<int64_t>(cell.x) - SEED_X, static_cast<int64_t>(cell.y) - SEED_Y);
        if (cell.generationsLeft + reach > INITIAL_GENERATIONS)
            return "cell at (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) + ") has generationsLeft " +
                   std::to_string(cell.generationsLeft) + " but is " + std::to_string(reach) +
                   " generations from the seed";
    }
    if (w.colony().size() > MAX_COLONY) return "the colony holds more than " + std::to_string(MAX_COLONY) + " cells";
    return {};
}

}  // namespace fennowort

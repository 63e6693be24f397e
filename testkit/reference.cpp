/*
 * Runs a tick by brute force on a copy of the colony: rules act cell by cell, and births wait in a
 * list until every cell has had its turn.
 */
#include "testkit/reference.h"

#include "fennowort/restart.h"

namespace fennowort::testkit {

Neighbourhood referenceGather(const std::vector<Cell>& colony, const Cell& cell)
{
    Neighbourhood neighbourhood;
    for (const Cell& other : colony) {
        // In 64 bits the difference stays exact: 2147483647 against -2147483648 gives 4294967295,
        // so cells on either side of the wrap are not neighbours.
        const int64_t dx = static_cast<int64_t>(cell.x) - other.x;
        const int64_t dy = static_cast<int64_t>(cell.y) - other.y;
        if (dx < -1 || dx > 1 || dy < -1 || dy > 1) continue;
        const int slot = slotOf(static_cast<int>(dx), static_cast<int>(dy));
        for (int k = 0; k < STATE_SIZE; ++k) {
            neighbourhood.values[static_cast<size_t>(slot * STATE_SIZE + k)] = other.state[static_cast<size_t>(k)];
            neighbourhood.present[static_cast<size_t>(slot * STATE_SIZE + k)] = 1;
        }
    }
    return neighbourhood;
}

TickReport referenceTick(World& w)
{
    // Works on its own copy of the colony and hands it back whole, through
    // the core's public functions only.
    std::vector<Cell> colony = w.colony();
    std::vector<Cell> pendingBirths = w.pendingBirths();
    TickReport report;

    w.tickCount = wrappingAdd(w.tickCount, 1);
    for (Cell& cell : colony) {
        cell.hasDivided = false;
        // Gathered once, before the cell's rules, from the colony being changed: later cells see
        // what rules did to earlier ones, so order matters.
        const Neighbourhood neighbourhood = referenceGather(colony, cell);
        for (const Rule& rule : w.genome) applyRule(rule, neighbourhood, cell, pendingBirths);
    }
    for (const Cell& child : pendingBirths) {
        bool taken = false;
        // Children placed earlier in this loop count too: of two for one square the first wins,
        // the second is dropped uncounted.
        for (const Cell& other : colony) {
            if (other.x == child.x && other.y == child.y) {
                taken = true;
                break;
            }
        }
        if (taken) continue;
        colony.push_back(child);
        w.birthCount = wrappingAdd(w.birthCount, 1);
        ++report.placed;
    }
    replaceColony(w, std::move(colony));
    report.restarted = checkStall(w);
    return report;
}

}  // namespace fennowort::testkit

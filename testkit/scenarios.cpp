#include "testkit/scenarios.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "sim/rules.h"

namespace fennowort::testkit {

World startedWorld(uint32_t seed)
{
    World w;
    w.console = nullptr;
    startUp(w, seed);
    return w;
}

World emptyWorld()
{
    World w;
    w.console = nullptr;
    return w;
}

Cell cellAt(int32_t x, int32_t y, std::initializer_list<float> state, int32_t generationsLeft)
{
    Cell cell;
    std::copy_n(state.begin(), std::min<size_t>(state.size(), STATE_SIZE), cell.state.begin());
    cell.x = x;
    cell.y = y;
    cell.generationsLeft = generationsLeft;
    return cell;
}

World fullColony(uint32_t seed)
{
    World w = emptyWorld();
    Random random(seed);
    w.colony.reserve(201 * 201);
    for (int32_t dy = -100; dy <= 100; ++dy) {
        for (int32_t dx = -100; dx <= 100; ++dx) {
            Cell cell = randomCell(random);
            cell.x = SEED_X + dx;
            cell.y = SEED_Y + dy;
            cell.generationsLeft = INITIAL_GENERATIONS - std::max(std::abs(dx), std::abs(dy));
            addCell(w, cell);
        }
    }
    return w;
}

std::vector<Cell> randomColony(Random& random, int count, int32_t left, int32_t top, int32_t side)
{
    std::vector<Cell> cells;
    std::set<std::pair<int32_t, int32_t>> taken;
    while (static_cast<int>(cells.size()) < count) {
        // The block may run over the end of the 32-bit range; it wraps, as
        // the grid's coordinates do.
        const int32_t x = stepCoordinate(left, drawBelow(random, side));
        const int32_t y = stepCoordinate(top, drawBelow(random, side));
        if (!taken.insert({x, y}).second) continue;
        Cell cell = randomCell(random);
        cell.x = x;
        cell.y = y;
        cell.generationsLeft = drawBelow(random, 101);
        cells.push_back(cell);
    }
    return cells;
}

Genome randomGenome(Random& random, int rules)
{
    Genome genome;
    for (int i = 0; i < rules; ++i) genome.push_back(randomRule(random, 1 + drawBelow(random, 3)));
    return genome;
}

Rule ruleWith(std::initializer_list<Condition> conditions, int32_t action)
{
    Rule rule;
    rule.conditions = conditions;
    rule.action = action;
    return rule;
}

Rule divideRule(int32_t direction, std::initializer_list<Condition> conditions)
{
    Rule rule = ruleWith(conditions, Divide);
    rule.direction = direction;
    return rule;
}

Rule modifyRule(int32_t stateIndex, int32_t op, float amount, std::initializer_list<Condition> conditions)
{
    Rule rule = ruleWith(conditions, Modify);
    rule.stateIndex = stateIndex;
    rule.op = op;
    rule.amount = amount;
    return rule;
}

}  // namespace fennowort::testkit

namespace fennowort::testkit {

Random randomWithNextDraw(int32_t value)
{
    // The state after the step must be value << 16 (any low bits would do);
    // undo the step with the multiplier's inverse mod 2^32.
    constexpr uint32_t multiplier = 1103515245u;
    uint32_t inverse = multiplier;  // Newton's iteration doubles the correct bits each time
    for (int i = 0; i < 5; ++i) inverse *= 2u - multiplier * inverse;
    const uint32_t after = static_cast<uint32_t>(value) << 16;
    return Random((after - 12345u) * inverse);
}

}  // namespace fennowort::testkit

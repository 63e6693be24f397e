/*
 * Builds worlds, colonies, genomes and single rules for tests, and boils a world down to one hash.
 * The random builders draw from the generator they are handed, so its state on entry fixes the
 * result, and a change in the order or number of draws changes what a given seed yields. The odd
 * genomes are ordinary random ones altered afterwards, and the rule helpers all start from the
 * same plain rule.
 */
#include "testkit/scenarios.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

#include "fennowort/rules.h"
#include "fennowort/state.h"

namespace fennowort::testkit {

World startedWorld(uint32_t seed)
{
    World w;
    startUp(w, seed);
    return w;
}

World emptyWorld() { return World{}; }

Cell cellAt(int32_t x, int32_t y, std::initializer_list<float> state, int32_t generationsLeft)
{
    Cell cell;
    // A shorter list leaves the remaining values as a new Cell has them; a longer one is cut at
    // STATE_SIZE.
    std::copy_n(state.begin(), std::min<size_t>(state.size(), STATE_SIZE), cell.state.begin());
    cell.x = x;
    cell.y = y;
    cell.generationsLeft = generationsLeft;
    return cell;
}

World fullColony(uint32_t seed)
{
    World w = emptyWorld();
    // A generator of its own: `seed` decides the cells' states, while the world's generator is not
    // seeded from it.
    Random random(seed);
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
    // `count` must not exceed side x side, or the loop runs out of free squares and does not end.
    // A square already taken is drawn again before any state is drawn for it.
    while (static_cast<int>(cells.size()) < count) {
        // The block may run over the end of the 32-bit range; it wraps, as
        // the grid's coordinates do.
        const int32_t x = wrappingAdd(left, drawBelow(random, side));
        const int32_t y = wrappingAdd(top, drawBelow(random, side));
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

Rule withOddCode(Random& random, Rule rule)
{
    const auto pick = [&](std::initializer_list<int32_t> codes) {
        return *(codes.begin() + drawBelow(random, static_cast<int32_t>(codes.size())));
    };
    const auto anyCondition = [&]() -> Condition& {
        // A rule without conditions gets a blank one first, so there is always one to spoil and
        // drawBelow is not asked for a number below 0.
        if (rule.conditions.empty()) rule.conditions.push_back({});
        return rule.conditions[static_cast<size_t>(drawBelow(random, static_cast<int32_t>(rule.conditions.size())))];
    };
    // Draws 0 to 6, one case per field, with 6 falling to default. Several codes sit right at the
    // edge of the valid range: 9 squares of 6 values make slots 0 to 53, so 54 is the first one
    // past the end.
    switch (drawBelow(random, 7)) {
    case 0: rule.action = Action{pick({1, 3, -1, INT32_MAX})}; break;
    case 1: anyCondition().kind = ConditionKind{pick({2, 7, -5})}; break;
    case 2: rule.op = Op{pick({3, 9, -1})}; break;
    case 3: anyCondition().slotA = pick({-1, 54, 55, INT32_MIN}); break;
    case 4: anyCondition().slotB = pick({-1, 54, 200}); break;
    case 5: rule.direction = pick({-1, 8, 9, INT32_MAX}); break;
    default: rule.stateIndex = pick({-1, 6, 7}); break;
    }
    return rule;
}

Genome oddGenome(Random& random, int rules)
{
    Genome genome = randomGenome(random, rules);
    for (Rule& rule : genome) {
        if (drawBelow(random, 3) == 0) rule = withOddCode(random, rule);
    }
    return genome;
}

Rule ruleWith(std::initializer_list<Condition> conditions, Action action)
{
    Rule rule;
    rule.conditions = conditions;
    rule.action = action;
    return rule;
}

Rule divideRule(int32_t direction, std::initializer_list<Condition> conditions)
{
    Rule rule = ruleWith(conditions, Action::Divide);
    rule.direction = direction;
    return rule;
}

Rule modifyRule(int32_t stateIndex, Op op, float amount, std::initializer_list<Condition> conditions)
{
    Rule rule = ruleWith(conditions, Action::Modify);
    rule.stateIndex = stateIndex;
    rule.op = op;
    rule.amount = amount;
    return rule;
}

}  // namespace fennowort::testkit

namespace fennowort::testkit {

uint64_t worldHash(const World& w)
{
    // stateHash's bytes cover the genome and the colony; the counters and the
    // generator's state are hashed with that hash, the same way.
    uint8_t bytes[20];
    const uint64_t state = stateHash(w);
    const uint32_t words[] = {static_cast<uint32_t>(w.tickCount), static_cast<uint32_t>(w.birthCount),
                              w.random.state()};
    // Shifts rather than a memory copy fix the byte order whatever the host's: the state hash
    // fills bytes 0-7, and word k starts at 8 + 4k, so birthCount (k = 1) takes bytes 12-15.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(state >> (8 * i));
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i) bytes[8 + 4 * k + i] = static_cast<uint8_t>(words[k] >> (8 * i));
    return XXH64(bytes, sizeof bytes, 0);
}

Random randomWithNextDraw(int32_t value)
{
    // The state after the step must be value << 16 (any low bits would do);
    // undo the step with the multiplier's inverse mod 2^32.
    constexpr uint32_t multiplier = 1103515245u;
    // An odd number is its own inverse mod 8, so the start has 3 correct bits; the steps give 6,
    // 12, 24 and 48, past the 32 needed, and the fifth is to spare.
    uint32_t inverse = multiplier;  // Newton's iteration doubles the correct bits each time
    for (int i = 0; i < 5; ++i) inverse *= 2u - multiplier * inverse;
    const uint32_t after = static_cast<uint32_t>(value) << 16;
    // For value 1, `after` is 65536 and the bracket 53191; the generator's step multiplies the
    // inverse away and adds 12345, giving 65536 again. For value 0 the subtraction wraps, which
    // unsigned arithmetic allows.
    return Random((after - 12345u) * inverse);
}

}  // namespace fennowort::testkit

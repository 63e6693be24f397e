#include "testkit/scenarios.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

#include "sim/rules.h"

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
        if (rule.conditions.empty()) rule.conditions.push_back({});
        return rule.conditions[static_cast<size_t>(drawBelow(random, static_cast<int32_t>(rule.conditions.size())))];
    };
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

namespace {

class Fnv1a {
public:
    template <typename T>
    void add(const T& value)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001b3ull;
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace

uint64_t worldHash(const World& w)
{
    Fnv1a hash;
    hash.add(w.tickCount);
    hash.add(w.birthCount);
    hash.add(w.random.state());
    hash.add(w.genome.size());
    for (const Rule& rule : w.genome) {
        hash.add(rule.conditions.size());
        for (const Condition& c : rule.conditions) {
            hash.add(c.slotA);
            hash.add(c.slotB);
            hash.add(codeOf(c.kind));
        }
        hash.add(codeOf(rule.action));
        hash.add(rule.direction);
        for (const float d : rule.childDelta) hash.add(std::bit_cast<uint32_t>(d));
        hash.add(rule.stateIndex);
        hash.add(codeOf(rule.op));
        hash.add(std::bit_cast<uint32_t>(rule.amount));
    }
    hash.add(w.colony().size());
    for (const Cell& cell : w.colony()) {
        hash.add(cell.x);
        hash.add(cell.y);
        hash.add(cell.generationsLeft);
        hash.add(static_cast<uint8_t>(cell.hasDivided ? 1 : 0));
        for (const float v : cell.state) hash.add(std::bit_cast<uint32_t>(v));
    }
    return hash.value();
}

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

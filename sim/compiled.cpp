/*
 * Compiles a genome into flat tables, dropping rules that cannot act or that name an invalid slot.
 * compileGenome walks the rules in order, splits them into modifies and divides, and passes each
 * one's comparisons to ConditionTests::add, which files them by length. The n-th test added
 * belongs to the n-th action of its kind, so each add must be paired with one push_back.
 */
#include "sim/compiled.h"

#include <algorithm>
#include <limits>

#include "sim/rules.h"

namespace fennowort {

namespace {

bool validSlot(int32_t slot) { return slot >= 0 && slot < NEIGHBOURHOOD_SIZE; }

bool canAct(const Rule& rule)
{
    if (rule.action == Divide) return rule.direction >= 0 && rule.direction < static_cast<int32_t>(DIRECTIONS.size());
    if (rule.action == Modify)
        return rule.stateIndex >= 0 && rule.stateIndex < STATE_SIZE &&
               (rule.op == Subtract || rule.op == Add || rule.op == Multiply);
    return false;
}

template <int Count>
uint32_t append(std::vector<ConditionTest<Count>>& tests, const std::vector<Comparison>& comparisons,
                uint32_t requiredSlots)
{
    // Copies exactly Count comparisons, so the caller must pass at least that many; the switch in
    // add sees to it.
    ConditionTest<Count> test;
    std::copy_n(comparisons.begin(), Count, test.comparisons.begin());
    test.requiredSlots = requiredSlots;
    tests.push_back(test);
    return static_cast<uint32_t>(tests.size() - 1);
}

// x * 1 is x, x + (-a) is x - a, and x + (-0.0) is x for every float x
// (zeros and NaN included), so each operation keeps its single rounding; a
// bound of infinity never applies.
ModifyAction modifyAction(const Rule& rule, uint32_t position)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // Every operation becomes x * factor + addend with a bound: subtracting 0.25 gives factor 1,
    // addend -0.25 and low 0; multiplying by 0.5 gives factor 0.5, addend -0.0 and high 1.
    ModifyAction action{position, static_cast<uint32_t>(rule.stateIndex), 1.0f, 0.0f, -infinity, infinity};
    if (rule.op == Subtract) {
        action.addend = -rule.amount;
        action.low = 0.0f;
    } else if (rule.op == Add) {
        action.addend = rule.amount;
        action.high = 1.0f;
    } else {
        action.factor = rule.amount;
        action.addend = -0.0f;
        action.high = 1.0f;
    }
    return action;
}

}  // namespace

void ConditionTests::clear()
{
    runs.clear();
    tests0.clear();
    tests1.clear();
    tests2.clear();
    tests3.clear();
    longTests.clear();
    longComparisons.clear();
}

void ConditionTests::add(const std::vector<Comparison>& comparisons, uint32_t requiredSlots, uint32_t action)
{
    const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(comparisons.size()), LONG);
    uint32_t position = 0;
    switch (length) {
    case 0: position = append(tests0, comparisons, requiredSlots); break;
    case 1: position = append(tests1, comparisons, requiredSlots); break;
    case 2: position = append(tests2, comparisons, requiredSlots); break;
    case 3: position = append(tests3, comparisons, requiredSlots); break;
    default:
        position = static_cast<uint32_t>(longTests.size());
        longTests.push_back({requiredSlots, static_cast<uint32_t>(longComparisons.size()),
                             static_cast<uint32_t>(comparisons.size())});
        longComparisons.insert(longComparisons.end(), comparisons.begin(), comparisons.end());
        break;
    }
    // A run covers neighbouring tests of one length and stores only its first action; the others
    // follow one by one. Lengths 2, 2, 1, 2 from action 0 give {2, 0, 2, 0}, {1, 0, 1, 2} and {2,
    // 2, 3, 3}.
    if (!runs.empty() && runs.back().comparisons == length) runs.back().end = position + 1;
    else runs.push_back({length, position, position + 1, action});
}

void compileGenome(const Genome& genome, CompiledGenome& compiled)
{
    // Clearing keeps the vectors' capacity, so compiling into the same object again can reuse its
    // memory.
    compiled.modifies.clear();
    compiled.modifyConditions.clear();
    compiled.divides.clear();
    compiled.divideConditions.clear();

    std::vector<Comparison> comparisons;
    for (std::size_t position = 0; position < genome.size(); ++position) {
        const Rule& rule = genome[position];
        if (!canAct(rule)) continue;

        comparisons.clear();
        uint32_t requiredSlots = 0;
        bool possible = true;
        for (const Condition& condition : rule.conditions) {
            if (!validSlot(condition.slotA) || !validSlot(condition.slotB)) {
                possible = false;
                break;
            }
            // One bit for each block of STATE_SIZE slots that the rule reads; the validity check
            // above keeps the quotient from being negative.
            requiredSlots |= 1u << (condition.slotA / STATE_SIZE);
            requiredSlots |= 1u << (condition.slotB / STATE_SIZE);
            // The narrowing loses nothing only while NEIGHBOURHOOD_SIZE is at most 256.
            const auto a = static_cast<uint8_t>(condition.slotA);
            const auto b = static_cast<uint8_t>(condition.slotB);
            // "a at most b" is stored as "b at least a", so one form of comparison serves both
            // kinds.
            if (condition.kind == AtMost) comparisons.push_back({b, a});
            else if (condition.kind == AtLeast) comparisons.push_back({a, b});
        }
        if (!possible) continue;

        const auto rulePosition = static_cast<uint32_t>(position);
        if (rule.action == Divide) {
            compiled.divideConditions.add(comparisons, requiredSlots, static_cast<uint32_t>(compiled.divides.size()));
            // The second number counts the modifies compiled before this divide: the order modify,
            // divide, modify, divide gives 1 and 2.
            compiled.divides.push_back({rulePosition, static_cast<uint32_t>(compiled.modifies.size())});
        } else {
            compiled.modifyConditions.add(comparisons, requiredSlots, static_cast<uint32_t>(compiled.modifies.size()));
            compiled.modifies.push_back(modifyAction(rule, rulePosition));
        }
    }
    compiled.firing.resize(compiled.modifies.size());
}

}  // namespace fennowort

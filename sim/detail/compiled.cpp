#include "detail/compiled.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "fennowort/rules.h"

namespace fennowort::detail {

namespace {

bool canAct(const Rule& rule)
{
    if (rule.action == Action::Divide) return rule.direction >= 0 && rule.direction < static_cast<int32_t>(DIRECTIONS.size());
    if (rule.action == Action::Modify)
        return rule.stateIndex >= 0 && rule.stateIndex < STATE_SIZE &&
               (rule.op == Op::Subtract || rule.op == Op::Add || rule.op == Op::Multiply);
    return false;
}

// x * 1 is x, x + (-a) is x - a, and x + (-0.0) is x for every float x
// (zeros and NaN included), so each operation keeps its single rounding; a
// bound of infinity never applies.
ModifyAction modifyAction(const Rule& rule, uint32_t position)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    ModifyAction action{position, static_cast<uint32_t>(rule.stateIndex), 1.0f, 0.0f, -infinity, infinity};
    if (rule.op == Op::Subtract) {
        action.addend = -rule.amount;
        action.low = 0.0f;
    } else if (rule.op == Op::Add) {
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
    blocks.clear();
    lowers.clear();
    uppers.clear();
}

void ConditionTests::add(const std::vector<std::array<uint8_t, 2>>& comparisons, uint32_t requiredSlots)
{
    const auto count = static_cast<uint32_t>(comparisons.size());
    if (blocks.empty() || blocks.back().lanes == 4) {
        const uint32_t action = blocks.empty() ? 0 : blocks.back().firstAction + blocks.back().lanes;
        blocks.push_back({{0, 0, 0, 0}, static_cast<uint32_t>(lowers.size()), 0, action, 0});
    }
    // The last block's entries end the lists, so it can grow in place.
    ConditionBlock& block = blocks.back();
    if (count > block.comparisons) {
        lowers.resize(lowers.size() + 4 * (count - block.comparisons), ZERO_ENTRY);
        uppers.resize(uppers.size() + 4 * (count - block.comparisons), ZERO_ENTRY);
        block.comparisons = count;
    }
    const uint32_t lane = block.lanes++;
    block.requiredSlots[lane] = requiredSlots;
    for (uint32_t k = 0; k < count; ++k) {
        lowers[block.firstEntry + 4 * k + lane] = comparisons[k][0];
        uppers[block.firstEntry + 4 * k + lane] = comparisons[k][1];
    }
}

uint32_t passMaskOneByOne(const ConditionTests& tests, const ConditionBlock& block, const float* values,
                          uint32_t present)
{
    uint32_t mask = 0;
    for (uint32_t lane = 0; lane < block.lanes; ++lane) {
        bool pass = (block.requiredSlots[lane] & ~present) == 0;
        for (uint32_t k = 0; k < block.comparisons; ++k) {
            const uint32_t entry = block.firstEntry + 4 * k + lane;
            pass = pass && values[tests.lowers[entry]] <= values[tests.uppers[entry]];
        }
        mask |= static_cast<uint32_t>(pass) << lane;
    }
    return mask;
}

void PresentTests::select(const ConditionTests& tests, uint32_t present)
{
    blocks.clear();
    lowers.clear();
    uppers.clear();
    consecutive = true;
    for (const ConditionBlock& from : tests.blocks) {
        for (uint32_t lane = 0; lane < from.lanes; ++lane) {
            if ((from.requiredSlots[lane] & ~present) != 0) continue;
            // A lane's comparisons past its own are ZERO_ENTRY <= ZERO_ENTRY,
            // which no condition makes (its entries are 0 to 53): dropped.
            uint32_t count = from.comparisons;
            while (count > 0 && tests.lowers[from.firstEntry + 4 * (count - 1) + lane] == ZERO_ENTRY &&
                   tests.uppers[from.firstEntry + 4 * (count - 1) + lane] == ZERO_ENTRY)
                --count;
            if (blocks.empty() || blocks.back().lanes == 4)
                blocks.push_back({{0, 0, 0, 0}, static_cast<uint32_t>(lowers.size()), 0, 0});
            PresentBlock& block = blocks.back();
            if (count > block.comparisons) {
                lowers.resize(lowers.size() + 4 * (count - block.comparisons), ZERO_ENTRY);
                uppers.resize(uppers.size() + 4 * (count - block.comparisons), ZERO_ENTRY);
                block.comparisons = count;
            }
            const uint32_t to = block.lanes++;
            block.actions[to] = from.firstAction + lane;
            consecutive = consecutive && block.actions[to] == block.actions[0] + to;
            for (uint32_t k = 0; k < count; ++k) {
                lowers[block.firstEntry + 4 * k + to] = tests.lowers[from.firstEntry + 4 * k + lane];
                uppers[block.firstEntry + 4 * k + to] = tests.uppers[from.firstEntry + 4 * k + lane];
            }
        }
    }
}

uint32_t presentMaskOneByOne(const PresentTests& tests, const PresentBlock& block, const float* values)
{
    uint32_t mask = 0;
    for (uint32_t lane = 0; lane < block.lanes; ++lane) {
        bool pass = true;
        for (uint32_t k = 0; k < block.comparisons; ++k) {
            const uint32_t entry = block.firstEntry + 4 * k + lane;
            pass = pass && values[tests.lowers[entry]] <= values[tests.uppers[entry]];
        }
        mask |= static_cast<uint32_t>(pass) << lane;
    }
    return mask;
}

void PresenceForms::clear()
{
    formOf_ = unmade();
    used_ = 0;
}

const PresenceForms::Form& PresenceForms::make(const ConditionTests& modifies, const ConditionTests& divides,
                                               uint32_t present)
{
    if (used_ == forms_.size()) forms_.emplace_back();
    Form& form = forms_[used_];
    form.modifies.select(modifies, present);
    form.divides.select(divides, present);
    formOf_[present] = static_cast<int16_t>(used_++);
    return form;
}

void compileGenome(const Genome& genome, CompiledGenome& compiled)
{
    compiled.modifies.clear();
    compiled.modifyConditions.clear();
    compiled.divides.clear();
    compiled.divideConditions.clear();
    compiled.byPresence.clear();

    std::vector<std::array<uint8_t, 2>> comparisons;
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
            requiredSlots |= 1u << (condition.slotA / STATE_SIZE);
            requiredSlots |= 1u << (condition.slotB / STATE_SIZE);
            const auto a = static_cast<uint8_t>(condition.slotA);
            const auto b = static_cast<uint8_t>(condition.slotB);
            if (condition.kind == ConditionKind::AtMost) comparisons.push_back({b, a});
            else if (condition.kind == ConditionKind::AtLeast) comparisons.push_back({a, b});
        }
        if (!possible) continue;

        const auto rulePosition = static_cast<uint32_t>(position);
        if (rule.action == Action::Divide) {
            compiled.divideConditions.add(comparisons, requiredSlots);
            compiled.divides.push_back(
                {rulePosition, static_cast<uint32_t>(compiled.modifies.size()), static_cast<uint32_t>(rule.direction)});
        } else {
            compiled.modifyConditions.add(comparisons, requiredSlots);
            compiled.modifies.push_back(modifyAction(rule, rulePosition));
        }
    }
}

}  // namespace fennowort::detail

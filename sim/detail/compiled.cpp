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

bool passesOneByOne(const RuleTest& test, const float* values, uint32_t present)
{
    if ((test.requiredSlots & ~present) != 0) return false;
    for (uint32_t k = 0; k < test.count; ++k) {
        if (!(values[test.comparisons[k][0]] <= values[test.comparisons[k][1]])) return false;
    }
    return true;
}

void PresentTests::select(const std::vector<RuleTest>& tests, uint32_t present)
{
    blocks.clear();
    lowers.clear();
    uppers.clear();
    consecutive = true;
    for (uint32_t action = 0; action < tests.size(); ++action) {
        const RuleTest& test = tests[action];
        if ((test.requiredSlots & ~present) != 0) continue;
        if (blocks.empty() || blocks.back().lanes == 4)
            blocks.push_back({{0, 0, 0, 0}, static_cast<uint32_t>(lowers.size()), 0, 0});
        PresentBlock& block = blocks.back();
        // The last block's entries end the lists, so it grows in place.
        if (test.count > block.comparisons) {
            lowers.resize(lowers.size() + 4 * (test.count - block.comparisons), ZERO_ENTRY);
            uppers.resize(uppers.size() + 4 * (test.count - block.comparisons), ZERO_ENTRY);
            block.comparisons = test.count;
        }
        const uint32_t lane = block.lanes++;
        block.actions[lane] = action;
        consecutive = consecutive && action == block.actions[0] + lane;
        for (uint32_t k = 0; k < test.count; ++k) {
            lowers[block.firstEntry + 4 * k + lane] = test.comparisons[k][0];
            uppers[block.firstEntry + 4 * k + lane] = test.comparisons[k][1];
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

const PresenceForms::Form& PresenceForms::make(const std::vector<RuleTest>& modifies,
                                               const std::vector<RuleTest>& divides, uint32_t present)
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

    for (std::size_t position = 0; position < genome.size(); ++position) {
        const Rule& rule = genome[position];
        if (!canAct(rule)) continue;

        RuleTest test{0, 0, {}};
        bool possible = true;
        for (const Condition& condition : rule.conditions) {
            if (!validSlot(condition.slotA) || !validSlot(condition.slotB)) {
                possible = false;
                break;
            }
            test.requiredSlots |= 1u << (condition.slotA / STATE_SIZE);
            test.requiredSlots |= 1u << (condition.slotB / STATE_SIZE);
            const auto a = static_cast<uint8_t>(condition.slotA);
            const auto b = static_cast<uint8_t>(condition.slotB);
            if (condition.kind == ConditionKind::AtMost) test.comparisons[test.count++] = {b, a};
            else if (condition.kind == ConditionKind::AtLeast) test.comparisons[test.count++] = {a, b};
        }
        if (!possible) continue;

        const auto rulePosition = static_cast<uint32_t>(position);
        if (rule.action == Action::Divide) {
            compiled.divideConditions.push_back(test);
            compiled.divides.push_back(
                {rulePosition, static_cast<uint32_t>(compiled.modifies.size()), static_cast<uint32_t>(rule.direction)});
        } else {
            compiled.modifyConditions.push_back(test);
            compiled.modifies.push_back(modifyAction(rule, rulePosition));
        }
    }
}

}  // namespace fennowort::detail

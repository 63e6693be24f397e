#include "detail/compiled.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "fennowort/rules.h"

namespace fennowort::detail {

namespace {

// The tests below use & and | on bools, not && and ||, and selects in
// place of ifs: a built genome draws actions, kinds and ops at random, so a
// branch on them would be mispredicted about every other rule.

bool validDirection(const Rule& rule)
{
    return (rule.direction >= 0) & (rule.direction < static_cast<int32_t>(DIRECTIONS.size()));
}

bool validOp(const Rule& rule)
{
    return (rule.op == Op::Subtract) | (rule.op == Op::Add) | (rule.op == Op::Multiply);
}

bool validStateIndex(const Rule& rule) { return (rule.stateIndex >= 0) & (rule.stateIndex < STATE_SIZE); }

// x * 1 is x, x + (-a) is x - a, and x + (-0.0) is x for every float x
// (zeros and NaN included), so each operation keeps its single rounding; a
// bound of infinity never applies. For a rule whose op is none of the three
// the values are Subtract's, and nothing uses them.
ModifyAction modifyAction(const Rule& rule, uint32_t position)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    //                                Subtract      Add        Multiply
    const float factors[] = {1.0f, 1.0f, rule.amount};
    const float addends[] = {-rule.amount, rule.amount, -0.0f};
    const float lows[] = {0.0f, -infinity, -infinity};
    const float highs[] = {infinity, 1.0f, 1.0f};
    const auto op = static_cast<std::size_t>(validOp(rule) ? codeOf(rule.op) : codeOf(Op::Subtract));
    return {position, static_cast<uint32_t>(rule.stateIndex), factors[op], addends[op], lows[op], highs[op]};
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
    // Adds the test of `action` as the next lane.
    const auto take = [&](uint32_t action) {
        const RuleTest& test = tests[action];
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
    };
    // The tests whose slots are all present are found 64 at a time without a
    // branch on each (for a cell at the colony's edge most are not), then
    // taken in order: the same actions in the same order as testing each in
    // turn and skipping the others.
    const uint32_t absent = ~present;
    for (std::size_t base = 0; base < tests.size(); base += 64) {
        const std::size_t count = std::min<std::size_t>(64, tests.size() - base);
        uint64_t kept = 0;
        for (std::size_t i = 0; i < count; ++i)
            kept |= static_cast<uint64_t>((tests[base + i].requiredSlots & absent) == 0) << i;
        for (; kept != 0; kept &= kept - 1) take(static_cast<uint32_t>(base + static_cast<std::size_t>(std::countr_zero(kept))));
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
    // Every rule is written at the next place of both actions' lists and
    // kept by the one it belongs to, if any, so that nothing branches on the
    // rule's codes: the lists are made long enough first and cut after. Only
    // the rules that can act are kept (compiled.h says which).
    const std::size_t rules = genome.size();
    compiled.modifies.resize(rules);
    compiled.modifyConditions.resize(rules);
    compiled.divides.resize(rules);
    compiled.divideConditions.resize(rules);
    compiled.byPresence.clear();
    std::size_t modifies = 0;
    std::size_t divides = 0;

    for (std::size_t position = 0; position < rules; ++position) {
        const Rule& rule = genome[position];
        // The test is put together in registers and written to both lists
        // field by field: a test built in memory and then copied whole would
        // be read right after its parts were stored, which the processor
        // cannot forward. Comparison k is bytes 2k and 2k + 1 of `pairs`.
        uint32_t requiredSlots = 0;
        uint32_t count = 0;
        uint64_t pairs = 0;
        bool possible = true;  // every slot named is one of the 54
        for (const Condition& condition : rule.conditions) {
            const bool valid = (static_cast<unsigned>(validSlot(condition.slotA)) & static_cast<unsigned>(validSlot(condition.slotB))) != 0;
            possible &= valid;
            const auto a = static_cast<uint32_t>(valid ? condition.slotA : 0);
            const auto b = static_cast<uint32_t>(valid ? condition.slotB : 0);
            requiredSlots |= 1u << (a / STATE_SIZE) | 1u << (b / STATE_SIZE);
            const bool atMost = condition.kind == ConditionKind::AtMost;
            const bool compares = atMost | (condition.kind == ConditionKind::AtLeast);
            const uint64_t pair = atMost ? (b | a << 8) : (a | b << 8);
            pairs |= (compares ? pair : 0) << (16 * count);
            count += static_cast<uint32_t>(compares);
        }
        auto write = [&](RuleTest& test) {
            test.requiredSlots = requiredSlots;
            test.count = count;
            for (std::size_t k = 0; k < MAX_CONDITIONS; ++k)
                test.comparisons[k] = {static_cast<uint8_t>(pairs >> (16 * k)), static_cast<uint8_t>(pairs >> (16 * k + 8))};
        };

        const auto rulePosition = static_cast<uint32_t>(position);
        compiled.divides[divides] = {rulePosition, static_cast<uint32_t>(modifies), static_cast<uint32_t>(rule.direction)};
        write(compiled.divideConditions[divides]);
        compiled.modifies[modifies] = modifyAction(rule, rulePosition);
        write(compiled.modifyConditions[modifies]);
        // Bitwise, not logical: every operand is evaluated, so no branch.
        const auto bit = [](bool b) { return static_cast<std::size_t>(b); };
        divides += bit(possible) & bit(rule.action == Action::Divide) & bit(validDirection(rule));
        modifies += bit(possible) & bit(rule.action == Action::Modify) & bit(validStateIndex(rule)) & bit(validOp(rule));
    }
    compiled.modifies.resize(modifies);
    compiled.modifyConditions.resize(modifies);
    compiled.divides.resize(divides);
    compiled.divideConditions.resize(divides);
}

}  // namespace fennowort::detail

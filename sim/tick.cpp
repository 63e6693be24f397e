#include "sim/tick.h"

#include <algorithm>

#include "sim/restart.h"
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

int32_t incremented(int32_t counter)
{
    // Wraps instead of overflowing; a counter never gets near 2^31 in a run
    // that the stall check has not ended.
    return static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
}

// One cell's turn. The snapshot is gathered from the index's links, which
// name exactly the cells that a scan of the colony would find; the cells
// before this one have already had their turn and are read as they are now.
void takeTurn(World& w, size_t position)
{
    const CompiledGenome& compiled = w.compiled;
    Cell& cell = w.colony[position];
    cell.hasDivided = false;

    std::array<float, NEIGHBOURHOOD_SIZE> values{};
    uint32_t present = 0;
    const SquareIndex::Links& links = w.index.links(static_cast<int32_t>(position));
    for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
        const int32_t other = links[static_cast<size_t>(slot)];
        if (other == SquareIndex::NONE) continue;
        const auto& state = w.colony[static_cast<size_t>(other)].state;
        std::copy(state.begin(), state.end(), values.begin() + slot * STATE_SIZE);
        present |= 1u << slot;
    }

    for (const CompiledRule& compiledRule : compiled.rules) {
        const Rule& rule = w.genome[compiledRule.rule];
        const bool divide = rule.action == Divide;
        if (divide && (cell.generationsLeft <= 0 || cell.hasDivided)) continue;
        if ((compiledRule.requiredSlots & ~present) != 0) continue;

        bool pass = true;
        const Comparison* comparison = compiled.comparisons.data() + compiledRule.firstComparison;
        for (uint32_t i = 0; i < compiledRule.comparisonCount; ++i, ++comparison) {
            if (!(values[comparison->lower] <= values[comparison->upper])) {
                pass = false;
                break;
            }
        }
        if (!pass) continue;

        if (divide) {
            w.pendingBirths.push_back(buddedChild(cell, rule, DIRECTIONS[static_cast<size_t>(rule.direction)]));
            cell.hasDivided = true;
        } else {
            float& value = cell.state[static_cast<size_t>(rule.stateIndex)];
            value = modifiedValue(rule.op, rule.amount, value);
        }
    }
}

}  // namespace

void compileGenome(const Genome& genome, CompiledGenome& compiled)
{
    compiled.rules.clear();
    compiled.comparisons.clear();
    for (size_t position = 0; position < genome.size(); ++position) {
        const Rule& rule = genome[position];
        if (!canAct(rule)) continue;
        CompiledRule entry;
        entry.rule = static_cast<uint32_t>(position);
        entry.firstComparison = static_cast<uint32_t>(compiled.comparisons.size());
        bool possible = true;
        for (const Condition& condition : rule.conditions) {
            if (!validSlot(condition.slotA) || !validSlot(condition.slotB)) {
                possible = false;
                break;
            }
            entry.requiredSlots |= 1u << (condition.slotA / STATE_SIZE);
            entry.requiredSlots |= 1u << (condition.slotB / STATE_SIZE);
            const auto a = static_cast<uint8_t>(condition.slotA);
            const auto b = static_cast<uint8_t>(condition.slotB);
            if (condition.kind == AtMost) compiled.comparisons.push_back({b, a});
            else if (condition.kind == AtLeast) compiled.comparisons.push_back({a, b});
        }
        if (!possible) {
            compiled.comparisons.resize(entry.firstComparison);
            continue;
        }
        entry.comparisonCount = static_cast<uint32_t>(compiled.comparisons.size()) - entry.firstComparison;
        compiled.rules.push_back(entry);
    }
}

void tick(World& w)
{
    w.tickCount = incremented(w.tickCount);
    w.index.sync(w.colony);
    compileGenome(w.genome, w.compiled);

    // The colony does not change during the pass: children wait in
    // pendingBirths, so every cell present now takes exactly one turn.
    const size_t cells = w.colony.size();
    for (size_t position = 0; position < cells; ++position) takeTurn(w, position);

    // A child takes its square only if no cell stands there, counting the
    // children placed earlier in this loop; the look-up finds exactly what a
    // scan of the colony would.
    for (const Cell& child : w.pendingBirths) {
        if (w.index.find(child.x, child.y) != SquareIndex::NONE) continue;
        w.colony.push_back(child);
        w.index.add(child);
        w.birthCount = incremented(w.birthCount);
    }
    w.pendingBirths.clear();

    checkStall(w);
}

}  // namespace fennowort

#include "sim/tick.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "sim/restart.h"
#include "sim/rules.h"

namespace fennowort {

namespace {

constexpr uint32_t ALL_SLOTS = (1u << NEIGHBOURHOOD_SLOTS) - 1;
constexpr uint32_t NO_RULE = UINT32_MAX;

int32_t incremented(int32_t counter)
{
    // Wraps instead of overflowing; a counter never gets near 2^31 in a run
    // that the stall check has not ended.
    return static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
}

using Values = std::array<float, NEIGHBOURHOOD_SIZE>;

// Tests the conditions of `tests` in genome order against one snapshot and
// hands each result to sink(action, passes), which returns false to stop.
// Conditions have no side effects, so testing them as a whole, with `&`
// instead of stopping at the first that fails, gives the same answer. With
// AllPresent (every slot filled, as for most cells of a grown colony) the
// slot test is left out.
template <bool AllPresent, typename Sink>
class ConditionRunner {
public:
    ConditionRunner(const Values& values, uint32_t present, Sink& sink) : values_(values), present_(present), sink_(sink) {}

    void run(const ConditionTests& tests)
    {
        for (const ConditionTests::Run& run : tests.runs) {
            bool more = true;
            switch (run.comparisons) {
            case 0: more = runTests(tests.tests0, run); break;
            case 1: more = runTests(tests.tests1, run); break;
            case 2: more = runTests(tests.tests2, run); break;
            case 3: more = runTests(tests.tests3, run); break;
            default: more = runLongTests(tests, run); break;
            }
            if (!more) return;
        }
    }

private:
    uint32_t slotsPresent(uint32_t requiredSlots) const
    {
        return AllPresent ? 1u : static_cast<uint32_t>((requiredSlots & ~present_) == 0);
    }

    uint32_t holds(const Comparison& comparison) const
    {
        return static_cast<uint32_t>(values_[comparison.lower] <= values_[comparison.upper]);
    }

    template <int Count>
    bool runTests(const std::vector<ConditionTest<Count>>& tests, const ConditionTests::Run& run)
    {
        // Locals, so that what the sink stores cannot be taken to change them.
        const ConditionTest<Count>* test = tests.data() + run.begin;
        const ConditionTest<Count>* const end = tests.data() + run.end;
        uint32_t action = run.firstAction;
        for (; test != end; ++test, ++action) {
            uint32_t pass = slotsPresent(test->requiredSlots);
#pragma GCC unroll 4
            for (int i = 0; i < Count; ++i) pass &= holds(test->comparisons[static_cast<std::size_t>(i)]);
            if (!sink_(action, pass)) return false;
        }
        return true;
    }

    bool runLongTests(const ConditionTests& tests, const ConditionTests::Run& run)
    {
        const uint32_t shift = run.firstAction - run.begin;
        for (uint32_t i = run.begin; i < run.end; ++i) {
            const ConditionTests::LongTest& test = tests.longTests[i];
            uint32_t pass = slotsPresent(test.requiredSlots);
            for (uint32_t k = 0; k < test.count; ++k) pass &= holds(tests.longComparisons[test.first + k]);
            if (!sink_(i + shift, pass)) return false;
        }
        return true;
    }

    const Values& values_;
    uint32_t present_;
    Sink& sink_;
};

template <bool AllPresent, typename Sink>
void runConditions(const ConditionTests& tests, const Values& values, uint32_t present, Sink& sink)
{
    ConditionRunner<AllPresent, Sink>(values, present, sink).run(tests);
}

template <typename Sink>
void runConditions(const ConditionTests& tests, const Values& values, uint32_t present, Sink& sink)
{
    if (present == ALL_SLOTS) runConditions<true>(tests, values, present, sink);
    else runConditions<false>(tests, values, present, sink);
}

// One cell's turn. The snapshot is gathered from the index's links, which
// name exactly the cells that a scan of the colony would find; the cells
// before this one have already had their turn and are read as they are now.
//
// Conditions read only the snapshot, never the live cell, so whether each
// rule's conditions pass is settled before any rule acts. The turn first
// lists the Modify rules that pass, without branches, and finds the first
// Divide rule that passes: only that one can act, since it sets hasDivided,
// which stops every later one. Then it applies the Modify rules in genome
// order and buds the child in its place among them, from the state that the
// earlier ones left. That is what applying every rule in genome order does.
void takeTurn(World& w, std::size_t position)
{
    CompiledGenome& compiled = w.compiled;
    Cell& cell = w.colony[position];
    cell.hasDivided = false;

    Values values;
    uint32_t present = 0;
    const SquareIndex::Links& links = w.index.links(static_cast<int32_t>(position));
    for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
        const int32_t other = links[static_cast<std::size_t>(slot)];
        float* entries = values.data() + slot * STATE_SIZE;
        if (other == SquareIndex::NONE) {
            for (int k = 0; k < STATE_SIZE; ++k) entries[k] = 0.0f;
            continue;
        }
        const auto& state = w.colony[static_cast<std::size_t>(other)].state;
        for (int k = 0; k < STATE_SIZE; ++k) entries[k] = state[static_cast<std::size_t>(k)];
        present |= 1u << slot;
    }

    uint32_t* const firstFiring = compiled.firing.data();
    uint32_t* firing = firstFiring;
    auto list = [&firing](uint32_t action, uint32_t pass) {
        *firing = action;
        firing += pass;
        return true;
    };
    runConditions(compiled.modifyConditions, values, present, list);

    // The Divide rules are tested in chunks of eight without branches; the
    // search stops after the first chunk in which one passes.
    uint32_t divide = NO_RULE;
    if (cell.generationsLeft > 0 && !compiled.divides.empty()) {
        uint32_t chunk = 0;
        auto first = [&](uint32_t action, uint32_t pass) {
            chunk |= pass << (action & 7u);
            if ((action & 7u) != 7u || chunk == 0) return true;
            divide = (action & ~7u) + static_cast<uint32_t>(__builtin_ctz(chunk));
            return false;
        };
        runConditions(compiled.divideConditions, values, present, first);
        if (divide == NO_RULE && chunk != 0) {
            const auto lastChunk = static_cast<uint32_t>(compiled.divides.size() - 1) & ~7u;
            divide = lastChunk + static_cast<uint32_t>(__builtin_ctz(chunk));
        }
    }

    auto apply = [&](const uint32_t* from, const uint32_t* to) {
        for (const uint32_t* at = from; at != to; ++at) {
            const ModifyAction& action = compiled.modifies[*at];
            float& value = cell.state[action.stateIndex];
            const float result = value * action.factor + action.addend;
            const float raised = result < action.low ? action.low : result;
            value = raised > action.high ? action.high : raised;
        }
    };
    if (divide == NO_RULE) {
        apply(firstFiring, firing);
        return;
    }

    // The Modify rules before the Divide rule act first, then the child is
    // budded from the state they left, then the rest act.
    const DivideAction& divideAction = compiled.divides[divide];
    const uint32_t* const split = std::lower_bound(firstFiring, firing, divideAction.modifiesBefore);
    apply(firstFiring, split);

    // A child aimed at a square that is taken now is dropped when the
    // children are placed, since no square is freed during a tick: such a
    // child is not made at all. Direction d aims at the square of slot 8 - d.
    const Rule& rule = w.genome[divideAction.rule];
    cell.hasDivided = true;
    if (links[static_cast<std::size_t>(8 - rule.direction)] == SquareIndex::NONE)
        w.pendingBirths.push_back(buddedChild(cell, rule, DIRECTIONS[static_cast<std::size_t>(rule.direction)]));

    apply(split, firing);
}

}  // namespace

void tick(World& w)
{
    w.tickCount = incremented(w.tickCount);
    w.index.sync(w.colony);
    compileGenome(w.genome, w.compiled);

    // The colony does not change during the pass: children wait in
    // pendingBirths, so every cell present now takes exactly one turn.
    const std::size_t cells = w.colony.size();
    for (std::size_t position = 0; position < cells; ++position) takeTurn(w, position);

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

// CompiledGenome: the genome in the form that the tick evaluates.
//
// What it is for: a cell's turn tests the conditions of every rule against
// one snapshot and applies the rules that pass in genome order. Here the
// rules are split by action, their conditions are reduced to comparisons
// grouped in runs of equal length (a built genome has three runs per
// action: three, two and one comparisons), and each Modify operation is
// reduced to one branch-free formula. What it costs: rebuilding it takes
// time linear in the genome, once per tick.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/genome.h"

namespace fennowort {

/// One condition as the tick tests it: values[lower] <= values[upper].
struct Comparison {
    uint8_t lower;
    uint8_t upper;
};

/// The conditions of one rule that makes exactly Count comparisons.
template <int Count>
struct ConditionTest {
    std::array<Comparison, Count> comparisons;
    uint32_t requiredSlots;  // bit s: slot s must be present
};

/// The conditions of the rules of one action, in genome order, kept in runs
/// of rules that make the same number of comparisons.
struct ConditionTests {
    static constexpr uint32_t LONG = 4;  // four comparisons or more

    struct Run {
        uint32_t comparisons;  // 0 to 3, or LONG
        uint32_t begin;        // [begin, end) of the tests for that number
        uint32_t end;
        uint32_t firstAction;  // the test at `begin` is of this action; the rest follow in order
    };
    struct LongTest {
        uint32_t requiredSlots;
        uint32_t first;  // [first, first + count) of longComparisons
        uint32_t count;
    };

    std::vector<Run> runs;
    std::vector<ConditionTest<0>> tests0;
    std::vector<ConditionTest<1>> tests1;
    std::vector<ConditionTest<2>> tests2;
    std::vector<ConditionTest<3>> tests3;
    std::vector<LongTest> longTests;
    std::vector<Comparison> longComparisons;

    void clear();
    /// Adds the conditions of the next rule of the action (actions are added in order).
    void add(const std::vector<Comparison>& comparisons, uint32_t requiredSlots, uint32_t action);
};

/// A Modify rule: state value v becomes v * factor + addend, raised to `low`
/// if below it and lowered to `high` if above it, each step in float.
struct ModifyAction {
    uint32_t rule;  // position in the genome
    uint32_t stateIndex;
    float factor;
    float addend;
    float low;
    float high;
};

struct DivideAction {
    uint32_t rule;            // position in the genome
    uint32_t modifiesBefore;  // how many Modify actions come before it in the genome
};

struct CompiledGenome {
    std::vector<ModifyAction> modifies;
    ConditionTests modifyConditions;
    std::vector<DivideAction> divides;
    ConditionTests divideConditions;
    std::vector<uint32_t> firing;  // scratch of a turn: the Modify actions that pass, in order
};

/// Reduces `genome` to the form that the tick evaluates. Only the rules that
/// can act are kept: a rule whose action, direction, state index or op is
/// outside the generator's codes, or that names a slot outside 0..53, never
/// changes anything. A condition puts its two slots in the required-slot
/// mask and becomes one comparison: AtMost (B <= A) keeps its order and
/// AtLeast (B >= A) swaps it, which is the same test for every pair of
/// floats, NaN included. Other kinds add no comparison.
void compileGenome(const Genome& genome, CompiledGenome& compiled);

}  // namespace fennowort

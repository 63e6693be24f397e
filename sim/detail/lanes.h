// Eight turns at once: the cells of one level (sim/detail/levels.h) take
// their turns side by side, one cell per lane of a 256-bit register, on
// processors with AVX2. Private to the tick.
//
// Each lane does the float operations of the one-cell turn of tick.cpp, in
// the same order, so every lane's result is that turn's result to the bit:
// the same comparisons of the same snapshot entries, the same multiply, add
// and two bounds (no fused multiply-add), the Modify rules in genome order,
// and the child budded from the state that the Modify rules before its
// Divide rule left. What it costs: a few kilobytes of stack per batch and a
// flat copy of the compiled conditions per tick.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/colony.h"
#include "sim/detail/compiled.h"

// The eight-lane turns exist in builds for x86-64 that have not turned the
// vector code off (FENNOWORT_VECTOR=OFF defines FENNOWORT_NO_VECTOR). They are
// compiled for AVX2 function by function, so one binary runs everywhere and
// uses them only where the processor has AVX2.
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(FENNOWORT_NO_VECTOR)
#define FENNOWORT_EIGHT_LANES 1
#else
#define FENNOWORT_EIGHT_LANES 0
#endif

namespace fennowort {

class World;
namespace detail {
class TickMachinery;
}

/// A child budded during a pass that does not run in colony order, with the
/// colony position of its parent, so that the children can be put back in
/// their parents' colony order.
struct BuddedChild {
    uint32_t parent;
    Cell child;
};

/// The conditions of the compiled genome one rule at a time, for testing one
/// rule against eight snapshots: rule i of an action passes when every slot
/// of requiredSlots is present and values[lowers[c]] <= values[uppers[c]] for
/// every c in [first, first + count). The same comparisons as the rule's lane
/// of its ConditionBlock, less the padding (ZERO_ENTRY <= ZERO_ENTRY, which
/// always holds).
struct LaneProgram {
    struct Test {
        uint32_t requiredSlots;
        uint32_t first;
        uint32_t count;
    };
    std::vector<Test> modifies;  // entry i: the rule of CompiledGenome::modifies[i]
    std::vector<Test> divides;   // entry i: the rule of CompiledGenome::divides[i]
    std::vector<uint8_t> lowers;
    std::vector<uint8_t> uppers;
    /// Scratch of a batch: entry i holds the lanes whose child is budded just
    /// before Modify action i acts (i = modifies.size(): after the last).
    /// All zero between batches.
    std::vector<uint8_t> budBefore;
};

/// Rebuilds `program` from `compiled`.
void buildLaneProgram(const CompiledGenome& compiled, LaneProgram& program);

/// Whether this build has the eight-lane turns and this processor runs them.
bool eightLanesAvailable();

/// The pass over the colony, level by level and eight cells at a time:
/// every cell's turn, with the children appended to machinery.budded in the
/// order the turns ran. Needs eightLanesAvailable(), machinery.compiled and
/// machinery.lanes built from the world's genome, and machinery.budded empty.
void levelPassEightLanes(World& w, detail::TickMachinery& machinery);

}  // namespace fennowort

// Eight turns at once: the cells of one level (sim/detail/levels.h) take
// their turns side by side, one cell per lane of a 256-bit register, on
// processors with AVX2. Private to the tick.
//
// Each lane does the float operations of the one-cell turn of tick.cpp, in
// the same order, so every lane's result is that turn's result to the bit:
// the same comparisons of the same snapshot entries, the same multiply, add
// and two bounds (no fused multiply-add), the Modify rules in genome order,
// and the child budded from the state that the Modify rules before its
// Divide rule left. Where a shortcut differs in form (an empty square read
// as NaN instead of a missing flag, max and min for the two bounds, rules that
// act on no lane blended away), the comments in lanes.cpp say why it gives
// the same results. What it costs: a few kilobytes of stack per batch, a
// flat copy of the compiled conditions in two orders and a few kilobytes of
// scratch for the snapshots, made once a genome, and a 32-byte row per cell
// (StateRows, sim/detail/state_rows.h) beside the cells, which the pass reads
// and writes in place. The genome comes to it as a LaneProgram
// (sim/detail/lane_program.h) and, where it is made, as machine code
// (sim/detail/emitted.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "detail/emitted.h"
#include "detail/lane_program.h"
#include "fennowort/colony.h"

namespace fennowort {
class World;
}

namespace fennowort::detail {

class TickMachinery;

/// A child budded during a pass that does not run in colony order, with the
/// colony position of its parent, so that the children can be put back in
/// their parents' colony order.
struct BuddedChild {
    uint32_t parent;
    Cell child;
};

/// The pass over the colony, level by level and eight cells at a time:
/// every cell's turn, with the children appended to machinery.budded in the
/// order the turns ran. Needs eightLanesAvailable(), machinery.compiled and
/// machinery.lanes built from the world's genome, and machinery.budded empty.
/// Where `code` is given, its functions run in place of the generic code
/// that does the same.
void levelPassEightLanes(World& w, TickMachinery& machinery, const EmittedFunctions* code);

/// The turns of `count` (1 to 8) cells of one level, `positions`, side by
/// side: one batch of levelPassEightLanes, with the same needs. Returns the
/// lanes that may bud (bit j: lane j): generations left and some square that
/// a direction aims at free.
uint32_t eightLaneTurns(World& w, TickMachinery& machinery, const uint32_t* positions, uint32_t count,
                        const EmittedFunctions* code);

}  // namespace fennowort::detail

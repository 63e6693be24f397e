// One tick of the simulation.
#pragma once

#include "sim/world.h"

namespace fennowort {

/// Advances `w` by one tick: counts it, gives every cell one turn in colony
/// order (snapshot of its neighbourhood, then every rule of the genome in
/// order), places the budded children on free squares in the order they were
/// budded, empties pendingBirths, and ends with checkStall. The window's title
/// update and pacing wait, which close a tick in the window program, are the
/// frame loop's to run after this.
///
/// Produces exactly the colony, counters, state values and order of the plain
/// algorithm in which each cell scans the whole colony for its neighbours and
/// each child scans it for its square; see SquareIndex and compileGenome for
/// why the shortcuts give the same results.
void tick(World& w);

/// Reduces `genome` to the form that the tick evaluates. Only the rules that
/// can act are kept (a rule whose action, direction, state index or op is
/// outside the generator's codes, or that names a slot outside 0..53, never
/// changes anything). A condition becomes its two slots in the required-slot
/// mask plus one comparison values[lower] <= values[upper]: AtMost (B <= A)
/// keeps its order and AtLeast (B >= A) swaps it, which is the same test for
/// every pair of floats, NaN included. Other kinds add no comparison.
/// Conditions have no side effects, so testing them in any order, or not at
/// all for a Divide rule that could not act anyway, gives the same result.
void compileGenome(const Genome& genome, CompiledGenome& compiled);

}  // namespace fennowort

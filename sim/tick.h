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
/// each child scans it for its square; SquareIndex, compileGenome and the
/// comments in tick.cpp say why each shortcut gives the same results.
void tick(World& w);

}  // namespace fennowort

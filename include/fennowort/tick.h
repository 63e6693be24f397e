// One tick of the simulation.
#pragma once

#include <cstdint>
#include <string>

#include "fennowort/world.h"

namespace fennowort {

/// What one tick did, so that a host need not guess it from the counters.
struct TickReport {
    int32_t placed = 0;      // children placed on the grid in this tick
    bool restarted = false;  // the stall check ended the run (the world now holds a fresh one)

    bool operator==(const TickReport&) const = default;
};

/// Advances `w` by one tick: counts it, gives every cell one turn in colony
/// order (snapshot of its neighbourhood, then every rule of the genome in
/// order), places the budded children on free squares in the order they were
/// budded, empties pendingBirths, and ends with checkStall. Prints nothing;
/// a host that shows restarts reads the report. The window's title update
/// and pacing wait, which close a tick in the window program, are the frame
/// loop's to run after this.
///
/// Produces exactly the colony, counters, state values and order of the plain
/// algorithm in which each cell scans the whole colony for its neighbours and
/// each child scans it for its square; the comments in tick.cpp and in the
/// machinery it uses say why each shortcut gives the same results.
///
/// Runs in IEEE 754's default float mode whatever the caller set (round to
/// nearest; flush-to-zero and denormals-are-zero off, as a program linked with
/// -ffast-math has them on; double precision on x87), and gives the caller's
/// mode back: the run is the same in every host.
TickReport tick(World& w);

/// Which code takes the turns of colonies of 50 cells or more in this
/// process, in words for a host to show: eight cells at a time with machine
/// code made for each genome, eight at a time with the generic code (and
/// why: FENNOWORT_JIT=0, no executable memory, a build without it), or one
/// cell at a time (no AVX2, or a build without vector code).
std::string largeColonyCode();

}  // namespace fennowort

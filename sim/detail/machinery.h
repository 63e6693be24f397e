// What the tick keeps beside a World's colony, and the core's own access to
// the parts of a World that hosts only read. Private to the core: included by
// the core's sources and the tests of this machinery, never by a host.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/detail/compiled.h"
#include "sim/detail/index.h"
#include "sim/world.h"

namespace fennowort::detail {

/// Derived from the colony and the genome; never the source of any result.
/// What it costs: one hash entry and nine links per cell (the index) and a
/// few kilobytes for the compiled genome.
class TickMachinery {
public:
    /// Kept in step with the colony by every function that changes it.
    SquareIndex index;
    /// Compiled afresh from the genome at the start of every tick.
    CompiledGenome compiled;
    /// Scratch of one turn: the Modify actions that pass, in order, with room
    /// for a block's four lanes past the last.
    std::vector<uint32_t> firing;
};

struct WorldAccess {
    static std::vector<Cell>& colony(World& w) { return w.colony_; }
    static std::vector<Cell>& pendingBirths(World& w) { return w.pendingBirths_; }
    /// The world's machinery; a world that was moved from gets a fresh one,
    /// in step with its (empty) colony.
    static TickMachinery& machinery(World& w);
};

}  // namespace fennowort::detail

// What the tick keeps beside a World's colony, and the core's own access to
// the parts of a World that hosts only read. Private to the core: included by
// the core's sources and the tests of this machinery, never by a host.
#pragma once

#include <cstdint>
#include <vector>

#include "detail/compiled.h"
#include "detail/emitted.h"
#include "detail/index.h"
#include "detail/lanes.h"
#include "detail/levels.h"
#include "fennowort/world.h"

namespace fennowort::detail {

/// Derived from the colony and the genome; never the source of any result.
/// What it costs: a square in a tile, nine links, a level and a 32-byte row per
/// cell (the index, the levels and the rows), a copy of the genome and a few
/// kilobytes for its compiled forms.
class TickMachinery {
public:
    /// Records a cell appended to the colony. Whoever changes a colony calls
    /// this for every cell it appends, and clear() and add() for all of them
    /// when it replaces the colony.
    void add(const Cell& cell)
    {
        index.add(cell);
        levels.add(index);
        rows.add(cell);
    }

    /// Forgets every cell, for an emptied colony.
    void clear()
    {
        index.clear();
        levels.clear();
        rows.clear();
    }

    /// Brings `compiled` in step with `genome`, which a tick reads afresh
    /// every time: the genome is a plain field that anyone may change between
    /// ticks, so it is compared bit for bit with the copy that `compiled` was
    /// built from, and `compiled` (and with it `lanes`) is built again only
    /// when they differ. The comparison costs a walk over the rules, far less
    /// than building.
    void compileFor(const Genome& genome)
    {
        if (compiledValid_ && sameBits(genome, compiledFrom_)) return;
        compileGenome(genome, compiled);
        compiledFrom_ = genome;
        compiledValid_ = true;
        lanesValid_ = false;
        emitted.clear();
        firing.resize(compiled.modifies.size() + 4);
    }

    /// Brings `lanes` in step with `compiled`, for the ticks that use it.
    void buildLanes()
    {
        if (lanesValid_) return;
        buildLaneProgram(compiled, lanes);
        lanesValid_ = true;
    }

    /// The machine code for the Modify rules of `lanes`, made on the first
    /// call under a genome; null where it cannot be made.
    const EmittedFunctions* emitCode()
    {
        buildLanes();
        return emitted.emit(compiled, lanes);
    }

    /// Kept in step with the colony by add() and clear().
    SquareIndex index;
    TurnLevels levels;
    /// Kept in step with the colony by add() and clear() and by the
    /// eight-lane pass; see StateRows.
    StateRows rows;
    /// The genome as the tick evaluates it; see compileFor().
    CompiledGenome compiled;
    /// The compiled genome in the form the eight-lane turns test it; see
    /// buildLanes().
    LaneProgram lanes;
    /// See emitCode().
    EmittedCode emitted;
    /// Scratch of one turn: the Modify actions that pass, in order, with room
    /// for a block's four lanes past the last.
    std::vector<uint32_t> firing;
    /// Scratch of a tick that takes its turns level by level: the children
    /// budded, with their parents' positions, in the order the turns ran.
    std::vector<BuddedChild> budded;
    /// Scratch of putting `budded` in colony order: a bit per colony
    /// position, set for the parents, and each parent's entry in `budded`.
    std::vector<uint64_t> parents;
    std::vector<uint32_t> childOf;

private:
    Genome compiledFrom_;
    bool compiledValid_ = false;
    bool lanesValid_ = false;
};

struct WorldAccess {
    static std::vector<Cell>& colony(World& w) { return w.colony_; }
    static std::vector<Cell>& pendingBirths(World& w) { return w.pendingBirths_; }
    /// The world's machinery; a world that was moved from gets a fresh one,
    /// in step with its (empty) colony.
    static TickMachinery& machinery(World& w);
};

}  // namespace fennowort::detail

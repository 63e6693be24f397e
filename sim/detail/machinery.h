// What the tick keeps beside a World's colony, and the core's own access to
// the parts of a World that hosts only read. Private to the core: included by
// the core's sources and the tests of this machinery, never by a host.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "detail/compiled.h"
#include "detail/emitted.h"
#include "detail/index.h"
#include "detail/lanes.h"
#include "detail/lanes16.h"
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
        quietLevels.clear();
    }

    /// For a world whose genome was replaced: what was made from the old one
    /// is dropped, to be made again from the new one when a tick needs it.
    void genomeChanged()
    {
        compiledValid_ = false;
        lanesValid_ = false;
        emitted.clear();
    }

    /// Makes `compiled` from `genome`, the world's, unless it was made since
    /// the genome last changed (genomeChanged()).
    void compileFor(const Genome& genome)
    {
        if (compiledValid_) return;
        compileGenome(genome, compiled);
        compiledValid_ = true;
        lanesValid_ = false;
        emitted.clear();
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

    /// The same for sixteen lanes (sim/detail/lanes16.h).
    const SixteenLaneFunctions* emitSixteenCode()
    {
        buildLanes();
        return emitted.emitSixteen(compiled, lanes);
    }

    /// Kept in step with the colony by add() and clear().
    SquareIndex index;
    TurnLevels levels;
    /// Kept in step with the colony by add() and clear() and by the
    /// eight-lane pass; see StateRows.
    StateRows rows;
    /// The genome as the tick evaluates it; see compileFor() and genomeChanged().
    CompiledGenome compiled;
    /// The compiled genome in the form the eight-lane turns test it; see
    /// buildLanes().
    LaneProgram lanes;
    /// See emitCode().
    EmittedCode emitted;
    /// Scratch of a tick that takes its turns level by level: the children
    /// budded, with their parents' positions, in the order the turns ran.
    std::vector<BuddedChild> budded;
    /// Scratch of putting `budded` in colony order: a bit per colony
    /// position, set for the parents, and each parent's entry in `budded`.
    std::vector<uint64_t> parents;
    std::vector<uint32_t> childOf;
    /// Kept by the sixteen-lane pass (sim/detail/lanes16.cpp), and emptied
    /// with the colony: for each level, 1 once it holds sixteen cells that
    /// were all found unable to bud, else 0.
    std::vector<uint8_t> quietLevels;

private:
    bool compiledValid_ = false;
    bool lanesValid_ = false;
};

struct WorldAccess {
    /// The cells as they are stored: after an eight-lane pass
    /// (markCellsBehind()) their state values and hasDivided are older than
    /// the rows' until catchUpCells().
    static std::vector<Cell>& colony(World& w) { return w.colony_; }
    /// After the eight-lane pass has written the cells' state values and
    /// hasDivided to the rows only: the cells are written from them when
    /// they are next read (World::colony()).
    static void markCellsBehind(World& w) { w.cellsBehind_.store(World::CELLS_BEHIND, std::memory_order_release); }
    /// Writes the cells from the rows, if they are behind.
    static void catchUpCells(World& w) { static_cast<void>(std::as_const(w).colony()); }
    /// Empties the colony, and what the machinery keeps about it.
    static void clearColony(World& w);
    static std::vector<Cell>& pendingBirths(World& w) { return w.pendingBirths_; }
    /// The world's genome, to change; whoever changes it calls
    /// TickMachinery::genomeChanged() before the next tick.
    static Genome& genome(World& w) { return w.genome.rules_; }
    /// The world's machinery; a world that was moved from gets a fresh one,
    /// in step with its (empty) colony.
    static TickMachinery& machinery(World& w);
};

}  // namespace fennowort::detail

// StateRows: the cells' state values again, one aligned 32-byte row a cell,
// for the eight-lane turns (sim/detail/lanes.h) to gather from. Private to
// the tick.
#pragma once

#include <cstdint>
#include <vector>

#include "fennowort/colony.h"

namespace fennowort::detail {

/// Eight floats, 32 bytes: one cell's row (StateRows), or one snapshot entry
/// of eight cells, or one constant for eight lanes.
struct alignas(32) LaneRow {
    float values[8];
};

/// The cells' state values again, for the eight-lane turns to gather from:
/// one 32-byte row per cell, which one aligned load reads whole (a cell of
/// the colony is 40 bytes long, so many of its rows would cross a cache
/// line). Row 0 is the empty square: NaN state values, which fail every
/// comparison, no generations left and not divided; row p + 1 is the cell at
/// colony position p: its six state values, its generationsLeft (as the bits
/// of entry 6) and its hasDivided (1 or 0, as the bits of entry 7). So a
/// link, NONE (-1) for an empty square, is the index of its row less one,
/// and a gather needs no branch.
///
/// The rows and the cells are in step, or one side is newer:
/// - cells appended to the colony are appended here (add()), while the rows
///   are not stale;
/// - the one-cell turns write only the cells; a tick that takes them leaves
///   the rows stale (markStale()), and the next eight-lane pass copies them
///   afresh from the colony (bringInStep());
/// - the eight-lane pass writes each cell's new state values and hasDivided
///   to its row only, and the world marks its cells behind
///   (WorldAccess::markCellsBehind()); whoever reads the colony next, the
///   one-cell turns included, has them written from the rows first
///   (writeCells(), through World::colony()), and rows and cells are in step
///   again. A copy of the world reads the colony that way too.
/// What it costs: 32 bytes a cell, and nothing while a colony is too small
/// for eight lanes.
class StateRows {
public:
    StateRows() { clear(); }

    /// For an emptied colony: in step, with only the empty square's row.
    void clear();

    /// Records a cell appended to the colony, while the rows are in step.
    void add(const Cell& cell)
    {
        if (inStep_) write(rows_.emplace_back(), cell);
    }

    /// After the one-cell turns have changed the cells.
    void markStale() { inStep_ = false; }

    /// Makes the rows those of `colony` again, if they are not.
    void bringInStep(const std::vector<Cell>& colony);

    /// Writes the state values and hasDivided of every cell of `colony`
    /// from its row, where the rows are newer (the eight-lane pass has run
    /// since the rows were last stale).
    void writeCells(std::vector<Cell>& colony) const;

    /// Row p is the cell at colony position p; row -1 (NONE) the empty square.
    LaneRow* rowsByPosition() { return rows_.data() + 1; }

    /// Fills `row` from `cell` where the row stays: a row built apart and
    /// then copied would be read whole right after its parts were stored,
    /// which the processor cannot forward.
    static void write(LaneRow& row, const Cell& cell);

private:
    std::vector<LaneRow> rows_;
    bool inStep_ = true;
};

}  // namespace fennowort::detail

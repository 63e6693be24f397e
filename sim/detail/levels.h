// TurnLevels: which cells of the colony may take their turns side by side.
// Private to the tick.
//
// A turn reads only the 3 x 3 block around its cell and writes only the cell
// itself (a child it buds waits outside the colony until the pass is over).
// So two cells that are not neighbours can take their turns in either order
// with the same results. Each cell gets a level: 0 if none of its neighbours
// comes before it in colony order, else one more than the highest level among
// those that do. Then cells of one level are never neighbours, every earlier
// neighbour of a cell has a lower level and every later one a higher level.
// Running the turns level by level, in any order within a level, therefore
// shows each cell exactly what the pass in colony order shows it: its earlier
// neighbours after their turn and its later ones before theirs.
//
// A new cell is appended at the end of the colony, so its level depends only
// on cells already there and no other cell's level changes: the levels are
// kept in step as cells are added, like the square index.
//
// Each level also keeps its cells' links and present slots again, cell after
// cell in the level's order, for the eight-lane turns (sim/detail/lanes.h):
// a batch of eight finds its lanes' links side by side at one address, each
// link as the offset of its row (StateRows) in units of 8 bytes, so that a
// row is loaded with one instruction. They are kept in step with the index as
// cells arrive. What it costs: one level, one list entry and 44 bytes of
// links and slots per cell; the full 201 x 201 block has 601 levels of about
// 67 cells.
#pragma once

#include <cstdint>
#include <vector>

#include "detail/index.h"

namespace fennowort::detail {

class TurnLevels {
public:
    /// Forgets every cell.
    void clear();

    /// Records the cell that `index` added last (at position index.size() - 1),
    /// from its links: every cell it links to, other than itself, came before
    /// it. Called after every SquareIndex::add, in the same order.
    void add(const SquareIndex& index);

    uint32_t level(std::size_t position) const { return levels_[position]; }

    /// The colony positions of each level's cells, in colony order.
    const std::vector<std::vector<uint32_t>>& members() const { return members_; }

    std::size_t size() const { return levels_.size(); }

    /// How many batches of up to `BATCH` cells the levels make: the sum over
    /// the levels of their sizes divided by BATCH, rounded up.
    static constexpr std::size_t BATCH = 8;
    std::size_t batches() const { return batches_; }

    /// The links of a level's cells, in the order of members(): entries 9i to
    /// 9i + 8 are SquareIndex::links of its i-th cell, each times ROW_UNITS,
    /// so that NONE (-1) becomes -ROW_UNITS: the empty square's row, just
    /// before the row of position 0.
    static constexpr int32_t ROW_UNITS = 4;
    const int32_t* rowLinks(std::size_t level) const { return rowLinks_[level].data(); }
    /// The present slots of a level's cells (SquareIndex::presentSlots), in
    /// the order of members().
    const uint32_t* presentSlots(std::size_t level) const { return present_[level].data(); }
    /// Whether every link times ROW_UNITS fits in 32 bits: colonies of fewer
    /// than 2^29 cells. The eight-lane turns need it.
    bool rowLinksFit() const { return levels_.size() <= static_cast<std::size_t>(INT32_MAX / ROW_UNITS); }

private:
    std::vector<uint32_t> levels_;
    std::size_t batches_ = 0;
    std::vector<std::vector<uint32_t>> members_;
    // Each cell's place in its level's members.
    std::vector<uint32_t> places_;
    std::vector<std::vector<int32_t>> rowLinks_;
    std::vector<std::vector<uint32_t>> present_;
};

}  // namespace fennowort::detail

// TurnLevels: which cells of the colony may take their turns side by side.
// Private to the tick.
//
// A turn reads only the 3 x 3 block around its cell and writes only the cell
// itself (a child it buds waits outside the colony until the pass is over).
// So two cells that are not neighbours can take their turns in either order
// with the same results. Each cell gets a level, higher than the level of
// every neighbour that comes before it in colony order. Then cells of one
// level are never neighbours, every earlier neighbour of a cell has a lower
// level and every later one a higher level. Running the turns level by
// level, in any order within a level, therefore shows each cell exactly what
// the pass in colony order shows it: its earlier neighbours after their turn
// and its later ones before theirs.
//
// Any levels with those properties give the same turns; these are made for
// the batches that take them. A level holds at most MOST cells, one batch of
// sixteen lanes (two of eight): a cell takes the first level that has room at
// or after the one above its earlier neighbours' highest (0 if it has none).
// Levels without that bound, the lowest each cell could have, hold 27 cells
// on average in a 300-tick survey's colonies of 1,000 cells or more, and 44%
// of their batches are part empty (a level of 17 cells is a full batch and
// one of a single cell); capped, 18% are.
//
// A new cell is appended at the end of the colony, so its level depends only
// on cells already there and no other cell's level changes: the levels are
// kept in step as cells are added, like the square index. What it costs: one
// level per cell, and per level room for MOST cells, its size and one link
// to the next level that may have room, all in flat arrays. The full
// 201 x 201 block, added row by row, has 2,629 levels (2,563 of 16 would
// hold it).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "detail/index.h"

namespace fennowort::detail {

class TurnLevels {
public:
    /// Forgets every cell, keeping the memory of the levels, so that a colony
    /// that starts again allocates nothing until it outgrows the last.
    void clear();

    /// Records the cell that `index` added last (at position index.size() - 1),
    /// from its links: every cell it links to, other than itself, came before
    /// it. Called after every SquareIndex::add, in the same order.
    void add(const SquareIndex& index);

    uint32_t level(std::size_t position) const { return levels_[position]; }

    /// How many levels the cells make.
    std::size_t levelCount() const { return sizes_.size(); }

    /// The colony positions of the cells of `level`, in colony order.
    std::span<const uint32_t> members(std::size_t level) const
    {
        return {members_.data() + level * MOST, sizes_[level]};
    }

    std::size_t size() const { return levels_.size(); }

    /// The most cells a level holds: a batch of sixteen lanes.
    static constexpr std::size_t MOST = 16;

    /// How many batches of up to `BATCH` cells the levels make: the sum over
    /// the levels of their sizes divided by BATCH, rounded up.
    static constexpr std::size_t BATCH = 8;
    std::size_t batches() const { return batches_; }

private:
    // The first level at or after `level` that holds fewer than MOST cells:
    // levelCount() when none does.
    uint32_t roomFrom(uint32_t level);

    std::vector<uint32_t> levels_;
    std::size_t batches_ = 0;
    // Level l's cells are members_[l * MOST] to members_[l * MOST +
    // sizes_[l] - 1].
    std::vector<uint32_t> members_;
    std::vector<uint8_t> sizes_;
    // For each level, a later level to look at when it is full: every level
    // between the two is full too (levels only fill). Shortened as it is
    // followed, so a search passes each full level about once.
    std::vector<uint32_t> onward_;
};

}  // namespace fennowort::detail

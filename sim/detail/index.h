// SquareIndex: which colony position stands on which square, and each cell's
// links to the cells around it. Private to the tick.
//
// What it costs: one hash entry and nine links per cell; adding a cell takes
// nine look-ups. With it a neighbourhood is gathered from nine links instead
// of a scan of the whole colony, and a child's square is tested with one
// look-up instead of a scan. Because no two cells share a square, the links of
// a cell name exactly the cells that a scan of the colony for squares within
// one in x and in y would find, each in the slot that the scan would give it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fennowort/colony.h"
#include "fennowort/rules.h"

namespace fennowort::detail {

class SquareIndex {
public:
    static constexpr int32_t NONE = -1;
    using Links = std::array<int32_t, NEIGHBOURHOOD_SLOTS>;

    /// Forgets every cell.
    void clear();

    /// The colony position of the cell on (x, y), or NONE.
    int32_t find(int32_t x, int32_t y) const;

    /// Records the cell at colony position size() (cells are added in colony
    /// order) and links it with the cells around it. The square must be free.
    /// Whoever changes a colony calls this for every cell it appends, and
    /// clear() and add() for all of them when it replaces the colony: the
    /// index cannot tell by itself.
    void add(const Cell& cell);

    /// Links of the cell at `position`: entry s is the colony position of the
    /// cell in slot s of its neighbourhood, or NONE. Entry SELF_SLOT is the
    /// cell itself.
    const Links& links(int32_t position) const { return links_[static_cast<std::size_t>(position)]; }

    /// How many cells have been added since the last clear.
    std::size_t size() const { return links_.size(); }

private:
    std::unordered_map<uint64_t, int32_t> squares_;
    std::vector<Links> links_;
};

}  // namespace fennowort::detail

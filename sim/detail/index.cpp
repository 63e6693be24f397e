#include "detail/index.h"

#include <limits>

namespace fennowort::detail {

void SquareIndex::clear()
{
    squares_.clear();
    links_.clear();
}

int32_t SquareIndex::find(int32_t x, int32_t y) const
{
    const auto found = squares_.find(squareKey(x, y));
    return found == squares_.end() ? NONE : found->second;
}

void SquareIndex::add(const Cell& cell)
{
    const auto position = static_cast<int32_t>(links_.size());
    squares_.emplace(squareKey(cell.x, cell.y), position);

    Links own;
    own.fill(NONE);
    // Neighbours are looked up with 64-bit coordinates: "within one square"
    // means |D.x - C.x| <= 1 as integers, so the grid does not wrap around at
    // the ends of the 32-bit range.
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int64_t nx = static_cast<int64_t>(cell.x) - dx;
            const int64_t ny = static_cast<int64_t>(cell.y) - dy;
            if (nx < lo || nx > hi || ny < lo || ny > hi) continue;
            const int32_t other = find(static_cast<int32_t>(nx), static_cast<int32_t>(ny));
            if (other == NONE) continue;
            // `other` lies at (C.x - dx, C.y - dy), so it fills slot (dx, dy)
            // of the new cell, and the new cell fills the opposite slot of it.
            const int slot = slotOf(dx, dy);
            own[static_cast<std::size_t>(slot)] = other;
            if (other != position) links_[static_cast<std::size_t>(other)][static_cast<std::size_t>(oppositeSlot(slot))] = position;
        }
    }
    links_.push_back(own);
}

}  // namespace fennowort::detail

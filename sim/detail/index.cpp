#include "detail/index.h"

#include <limits>

namespace fennowort::detail {

void SquareIndex::clear()
{
    for (Slot& slot : directory_) slot = Slot{};
    tiles_.clear();
    links_.clear();
    present_.clear();
    rowLinks_.clear();
    laneLinksInStep_ = false;
}

void SquareIndex::bringLaneLinksInStep()
{
    if (laneLinksInStep_) return;
    present_.assign(links_.size(), 0);
    rowLinks_.resize(links_.size());
    for (std::size_t position = 0; position < links_.size(); ++position) {
        rowLinks_[position].fill(rowLink(NONE));
        for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
            const int32_t other = links_[position][static_cast<std::size_t>(slot)];
            if (other != NONE) linkLanes(position, slot, other);
        }
    }
    laneLinksInStep_ = true;
}

const SquareIndex::Tile* SquareIndex::tile(uint64_t key) const
{
    if (directory_.empty()) return nullptr;
    const std::size_t mask = directory_.size() - 1;
    for (std::size_t at = home(key);; at = (at + 1) & mask) {
        const Slot& slot = directory_[at];
        if (slot.key == key) return &tiles_[slot.tile];
        if (slot.key == NO_TILE) return nullptr;
    }
}

SquareIndex::Tile& SquareIndex::tileMade(uint64_t key)
{
    if (2 * (tiles_.size() + 1) > directory_.size()) growDirectory();
    const std::size_t mask = directory_.size() - 1;
    std::size_t at = home(key);
    for (; directory_[at].key != NO_TILE; at = (at + 1) & mask) {
        if (directory_[at].key == key) return tiles_[directory_[at].tile];
    }
    directory_[at] = {key, static_cast<uint32_t>(tiles_.size())};
    Tile& made = tiles_.emplace_back();
    made.fill(NONE);
    return made;
}

void SquareIndex::growDirectory()
{
    std::vector<Slot> old;
    old.swap(directory_);
    shift_ = old.empty() ? 64 - 4 : shift_ - 1;
    directory_.assign(std::size_t{1} << (64 - shift_), Slot{});
    const std::size_t mask = directory_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.key == NO_TILE) continue;
        std::size_t at = home(slot.key);
        while (directory_[at].key != NO_TILE) at = (at + 1) & mask;
        directory_[at] = slot;
    }
}

int32_t SquareIndex::find(int32_t x, int32_t y) const
{
    const auto ux = static_cast<uint32_t>(x);
    const auto uy = static_cast<uint32_t>(y);
    const Tile* found = tile(tileKey(ux, uy));
    return found ? (*found)[inTile(ux, uy)] : NONE;
}

void SquareIndex::add(const Cell& cell)
{
    const auto position = static_cast<int32_t>(links_.size());
    const auto cx = static_cast<uint32_t>(cell.x);
    const auto cy = static_cast<uint32_t>(cell.y);
    tileMade(tileKey(cx, cy))[inTile(cx, cy)] = position;

    Links own;
    own.fill(NONE);
    if (laneLinksInStep_) {
        present_.push_back(0);
        rowLinks_.emplace_back().fill(rowLink(NONE));
    }
    // Neighbours are looked up with 64-bit coordinates: "within one square"
    // means |D.x - C.x| <= 1 as integers, so the grid does not wrap around at
    // the ends of the 32-bit range. No tile is made from here on, so the
    // pointer to the last tile looked up stays valid.
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    uint64_t lastKey = NO_TILE;
    const Tile* last = nullptr;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int64_t nx = static_cast<int64_t>(cell.x) - dx;
            const int64_t ny = static_cast<int64_t>(cell.y) - dy;
            if (nx < lo || nx > hi || ny < lo || ny > hi) continue;
            const auto ux = static_cast<uint32_t>(static_cast<int32_t>(nx));
            const auto uy = static_cast<uint32_t>(static_cast<int32_t>(ny));
            const uint64_t key = tileKey(ux, uy);
            if (key != lastKey) {
                last = tile(key);
                lastKey = key;
            }
            if (!last) continue;
            const int32_t other = (*last)[inTile(ux, uy)];
            if (other == NONE) continue;
            // `other` lies at (C.x - dx, C.y - dy), so it fills slot (dx, dy)
            // of the new cell, and the new cell fills the opposite slot of it.
            const int slot = slotOf(dx, dy);
            own[static_cast<std::size_t>(slot)] = other;
            if (laneLinksInStep_) linkLanes(static_cast<std::size_t>(position), slot, other);
            if (other != position) {
                const auto at = static_cast<std::size_t>(other);
                const int opposite = oppositeSlot(slot);
                links_[at][static_cast<std::size_t>(opposite)] = position;
                if (laneLinksInStep_) linkLanes(at, opposite, position);
            }
        }
    }
    links_.push_back(own);
}

}  // namespace fennowort::detail

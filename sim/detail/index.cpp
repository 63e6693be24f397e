#include "detail/index.h"

#include <array>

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
    Tile& own = tileMade(tileKey(cx, cy));
    own[inTile(cx, cy)] = position;

    // The nine squares of slot (dx, dy), at (C.x - dx, C.y - dy), lie in at
    // most four tiles: the cell's own and, where it sits on its tile's edge,
    // the one beside it in x, in y, or both. Those are looked up once each,
    // and a square off the grid or in a tile that does not exist reads from
    // NO_CELLS. So each slot is one load, where looking up each of the nine
    // squares found the same cells: "within one square" means |D.x - C.x| <=
    // 1 as integers, and the grid does not wrap around at the ends of the
    // 32-bit range. No tile is made from here on, so the pointers stay valid.
    //
    // Column c (0..2) holds the squares of dx = c - 1, at x = C.x + 1 - c;
    // row r those of dy = r - 1. side 0 is the cell's own tile, 1 the tile
    // beside it, 2 off the grid.
    static constexpr Tile NO_CELLS = [] {
        Tile none{};
        none.fill(NONE);
        return none;
    }();
    constexpr uint32_t EDGE = TILE_SIDE - 1;
    constexpr uint32_t LOWEST = 0x80000000u;  // INT32_MIN as unsigned
    constexpr uint32_t HIGHEST = 0x7FFFFFFFu;
    const uint32_t ix = cx & EDGE;
    const uint32_t iy = cy & EDGE;
    std::array<uint32_t, 3> sideX{0, 0, 0};
    std::array<uint32_t, 3> sideY{0, 0, 0};
    // x + 1 leaves the tile where ix is its last column, x - 1 where it is
    // the first; at the ends of the range that square is off the grid.
    if (ix == EDGE) sideX[0] = cx == HIGHEST ? 2 : 1;
    if (ix == 0) sideX[2] = cx == LOWEST ? 2 : 1;
    if (iy == EDGE) sideY[0] = cy == HIGHEST ? 2 : 1;
    if (iy == 0) sideY[2] = cy == LOWEST ? 2 : 1;
    const uint32_t besideX = ix == EDGE ? cx + 1 : cx - 1;  // a square of the tile beside in x, if any
    const uint32_t besideY = iy == EDGE ? cy + 1 : cy - 1;
    const auto found = [&](uint32_t x, uint32_t y) {
        const Tile* t = tile(tileKey(x, y));
        return t ? t : &NO_CELLS;
    };
    const bool needX = sideX[0] == 1 || sideX[2] == 1;
    const bool needY = sideY[0] == 1 || sideY[2] == 1;
    // tiles[side in y][side in x]
    const Tile* tiles[3][3] = {
        {&own, needX ? found(besideX, cy) : &NO_CELLS, &NO_CELLS},
        {needY ? found(cx, besideY) : &NO_CELLS, needX && needY ? found(besideX, besideY) : &NO_CELLS, &NO_CELLS},
        {&NO_CELLS, &NO_CELLS, &NO_CELLS},
    };
    std::array<uint32_t, 3> inX{};
    std::array<uint32_t, 3> inY{};
    for (uint32_t k = 0; k < 3; ++k) {
        inX[k] = (cx + 1 - k) & EDGE;
        inY[k] = ((cy + 1 - k) & EDGE) * TILE_SIDE;
    }

    Links& links = links_.emplace_back();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const Tile& t = *tiles[sideY[static_cast<std::size_t>(r)]][sideX[static_cast<std::size_t>(c)]];
            links[static_cast<std::size_t>(3 * r + c)] = t[inY[static_cast<std::size_t>(r)] + inX[static_cast<std::size_t>(c)]];
        }
    }
    // The cells in the new cell's slots link back to it from the opposite
    // slot (slot 3r + c is slotOf(c - 1, r - 1)).
    for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
        const int32_t other = links[static_cast<std::size_t>(slot)];
        if (other == NONE || slot == SELF_SLOT) continue;
        const auto at = static_cast<std::size_t>(other);
        const int opposite = oppositeSlot(slot);
        links_[at][static_cast<std::size_t>(opposite)] = position;
        if (laneLinksInStep_) linkLanes(at, opposite, position);
    }
    if (laneLinksInStep_) {
        uint32_t present = 0;
        std::array<int32_t, NEIGHBOURHOOD_SLOTS>& rows = rowLinks_.emplace_back();
        for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
            const int32_t other = links[static_cast<std::size_t>(slot)];
            present |= static_cast<uint32_t>(other != NONE) << slot;
            rows[static_cast<std::size_t>(slot)] = rowLink(other);
        }
        present_.push_back(present);
    }
}

}  // namespace fennowort::detail

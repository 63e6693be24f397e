// SquareIndex: which colony position stands on which square, and each cell's
// links to the cells around it. Private to the tick.
//
// What it costs: nine links per cell, and the squares in tiles of 8 x 8
// positions (256 bytes a tile that holds a cell: the full 201 x 201 block
// takes some 700 tiles) found through a small hash table of the tiles; for
// the eight-lane turns, once a colony takes them, the same nine links as row
// links and a mask of present slots per cell.
// Adding a cell looks up its own tile and, where it sits on that tile's
// edge, the one to three tiles beside it, then reads its nine squares from
// them. With it a neighbourhood is gathered from nine links instead of a scan
// of the whole colony, and a child's square is tested with one look-up
// instead of a scan.
// Because no two cells share a square, the links of a cell name exactly the
// cells that a scan of the colony for squares within one in x and in y would
// find, each in the slot that the scan would give it. clear() keeps the
// memory, so a colony that starts again allocates nothing until it outgrows
// the last one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

    /// Makes presentSlots() and rowLinks(), for the eight-lane turns, if they
    /// are not in step: from then on add() keeps them in step, until clear().
    /// So the colonies too small for eight lanes never pay for them.
    void bringLaneLinksInStep();

    /// Entry p: bit s set where slot s of the cell at position p links to a
    /// cell (links(p)[s] != NONE). Only after bringLaneLinksInStep().
    const uint32_t* presentSlots() const { return present_.data(); }

    /// The links of the cell at `position` again, for the eight-lane turns
    /// (sim/detail/lanes.h): each times ROW_UNITS, the offset of its row
    /// (StateRows) in units of 8 bytes, so that a row is loaded with one
    /// instruction; NONE becomes -ROW_UNITS, the empty square's row, just
    /// before the row of position 0. Only after bringLaneLinksInStep().
    static constexpr int32_t ROW_UNITS = 4;
    const int32_t* rowLinks(int32_t position) const { return rowLinks_[static_cast<std::size_t>(position)].data(); }
    /// A row link of an empty square, and the row links of a batch's unused
    /// lane: the empty square in every slot.
    static constexpr int32_t NO_ROW = NONE * ROW_UNITS;
    static constexpr std::array<int32_t, NEIGHBOURHOOD_SLOTS> NO_ROW_LINKS = {NO_ROW, NO_ROW, NO_ROW, NO_ROW, NO_ROW,
                                                                             NO_ROW, NO_ROW, NO_ROW, NO_ROW};
    /// Whether every link times ROW_UNITS fits in 32 bits: colonies of fewer
    /// than 2^29 cells. The eight-lane turns need it.
    bool rowLinksFit() const { return links_.size() <= static_cast<std::size_t>(INT32_MAX / ROW_UNITS); }

    /// How many cells have been added since the last clear.
    std::size_t size() const { return links_.size(); }

private:
    // A tile holds the positions of the squares whose 32-bit coordinates, as
    // unsigned numbers, agree but for their last TILE_BITS bits.
    static constexpr int TILE_BITS = 3;
    static constexpr uint32_t TILE_SIDE = 1u << TILE_BITS;
    using Tile = std::array<int32_t, TILE_SIDE * TILE_SIDE>;
    // Each coordinate's tile number has 29 bits, so no key is NO_TILE.
    static constexpr uint64_t NO_TILE = UINT64_MAX;
    struct Slot {
        uint64_t key = NO_TILE;
        uint32_t tile = 0;
    };

    static uint64_t tileKey(uint32_t x, uint32_t y)
    {
        return uint64_t{x >> TILE_BITS} << 32 | (y >> TILE_BITS);
    }
    static std::size_t inTile(uint32_t x, uint32_t y)
    {
        return (y & (TILE_SIDE - 1)) * TILE_SIDE + (x & (TILE_SIDE - 1));
    }
    // The directory's slot to start probing at: Fibonacci hashing, whose top
    // bits mix every bit of the key.
    std::size_t home(uint64_t key) const { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> shift_); }
    // The tile with `key`, or null.
    const Tile* tile(uint64_t key) const;
    // The tile with `key`, made empty if there was none.
    Tile& tileMade(uint64_t key);
    void growDirectory();

    // Open addressing with linear probing, at most half full; its size is a
    // power of two, 2^(64 - shift_).
    std::vector<Slot> directory_;
    int shift_ = 64;
    std::vector<Tile> tiles_;
    std::vector<Links> links_;
    // Slot `slot` of the cell at `position` now links to `other`: the lane
    // links follow.
    void linkLanes(std::size_t position, int slot, int32_t other)
    {
        present_[position] |= 1u << slot;
        rowLinks_[position][static_cast<std::size_t>(slot)] = rowLink(other);
    }
    // A link times ROW_UNITS; it wraps for colonies past rowLinksFit(), which
    // take no eight-lane turns.
    static int32_t rowLink(int32_t link) { return static_cast<int32_t>(static_cast<uint32_t>(link) * ROW_UNITS); }

    std::vector<uint32_t> present_;
    std::vector<Links> rowLinks_;
    bool laneLinksInStep_ = false;
};

}  // namespace fennowort::detail

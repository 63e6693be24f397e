// Rule application: the neighbourhood snapshot, the direction table, and
// applyRule, which decides whether one rule fires for one cell and acts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fennowort/colony.h"
#include "fennowort/genome.h"

namespace fennowort {

inline constexpr int NEIGHBOURHOOD_SLOTS = 9;
inline constexpr int NEIGHBOURHOOD_SIZE = NEIGHBOURHOOD_SLOTS * STATE_SIZE;  // 54
inline constexpr int SELF_SLOT = 4;

/// A snapshot of the 3 x 3 block around a cell: entry slot * 6 + k holds state
/// value k of the cell in that slot. Empty squares read 0.0 with flag 0.
struct Neighbourhood {
    std::array<float, NEIGHBOURHOOD_SIZE> values{};
    std::array<int32_t, NEIGHBOURHOOD_SIZE> present{};
};

/// Whether `entry` names one of the 54 entries of a Neighbourhood.
constexpr bool validSlot(int32_t entry) { return entry >= 0 && entry < NEIGHBOURHOOD_SIZE; }

/// The slot that a cell at (dx, dy) = (C.x - D.x, C.y - D.y) fills in C's
/// neighbourhood, for dx and dy in -1..1. Note the sense: C minus D.
constexpr int slotOf(int dx, int dy) { return 3 * (dy + 1) + (dx + 1); }

/// The slot of the opposite offset: if D fills slot s of C, C fills
/// oppositeSlot(s) of D.
constexpr int oppositeSlot(int slot) { return NEIGHBOURHOOD_SLOTS - 1 - slot; }

/// The child's offset for each Divide direction: (d mod 3 - 1, d div 3 - 1).
/// Direction d points at the square that slot aimedSlot(d) holds; no
/// direction points at (+1, +1).
struct Offset {
    int32_t dx;
    int32_t dy;
};
inline constexpr std::array<Offset, 8> DIRECTIONS = {{
    {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1},
}};

/// The slot of a cell's neighbourhood that holds the square Divide direction
/// `direction` (0..7) aims at: the child lands at C + offset, which fills the
/// slot of the offset's opposite.
constexpr int aimedSlot(int32_t direction) { return oppositeSlot(static_cast<int>(direction)); }

/// The value of a Modify rule applied to v, stored as a float before its bound.
float modifiedValue(Op op, float amount, float v);

/// The child that a Divide rule in `direction` buds from `parent` (whose
/// generationsLeft is at least 1): the parent's live state plus childDelta,
/// each entry stored as a float and clamped to [0, 1].
Cell buddedChild(const Cell& parent, const Rule& rule, Offset offset);

/// Applies one rule to `cell` against the snapshot `neighbourhood`, which was
/// gathered around `cell` at the start of its turn. A Divide rule whose
/// conditions pass appends one child to `pendingBirths` and sets hasDivided
/// (nothing if hasDivided is already set or generationsLeft is 0 or less); a
/// Modify rule changes one state value. Codes outside the generator's
/// (another action, kind, op, or an index out of range) never fire or act:
/// another condition kind only needs its two slots present, another action
/// or op does nothing, and an out-of-range slot, direction or state index
/// makes the rule fail.
void applyRule(const Rule& rule, const Neighbourhood& neighbourhood, Cell& cell,
               std::vector<Cell>& pendingBirths);

/// Whether the conditions of `rule` all pass against `neighbourhood`.
bool conditionsPass(const Rule& rule, const Neighbourhood& neighbourhood);

}  // namespace fennowort

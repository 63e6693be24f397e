// The whole state that a run shows, walked in one order for every reader of
// it: the dump's text, the survey's state hash, the tests' world hash.
#pragma once

#include <cstdint>
#include <string>

#include "fennowort/world.h"

namespace fennowort {

/// Walks the state of `w` that a run shows: the genome's size, every rule in
/// genome order, the colony's size, every cell in colony order. `visit` has
///   genome(size_t rules), rule(size_t index, const Rule&),
///   colony(size_t cells), cell(const Cell&).
/// Each reader lays out a rule's and a cell's fields its own way: the dump's
/// text and the hash's bytes are both fixed by files already written.
template <typename Visitor>
void walkState(const World& w, Visitor& visit)
{
    visit.genome(w.genome.size());
    for (size_t i = 0; i < w.genome.size(); ++i) visit.rule(i, w.genome[i]);
    visit.colony(w.colony().size());
    for (const Cell& cell : w.colony()) visit.cell(cell);
}

/// The --dump text: one line per rule,
///   rule I action A direction D stateIndex S op O amount F childDelta F x6 conditions A:B:K...
/// then one line per cell,
///   cell X Y GENERATIONSLEFT HASDIVIDED F x6
/// every float with nine significant digits (%.9g), which read back exactly.
std::string dumpText(const World& w);

/// The 64-bit xxHash (XXH64, seed 0) of the genome and the colony of `w` laid
/// out as little-endian bytes, floats by their IEEE 754 bits:
///   u32 rule count, then per rule: u32 condition count, per condition
///   i32 slotA, i32 slotB, i32 kind; then i32 action, i32 direction,
///   6 x f32 childDelta, i32 stateIndex, i32 op, f32 amount;
///   u32 cell count, then per cell in colony order: i32 x, i32 y,
///   i32 generationsLeft, u8 hasDivided (0 or 1), 6 x f32 state.
/// The README gives the same layout; a test pins a known seed's value.
uint64_t stateHash(const World& w);

}  // namespace fennowort

// Sixteen turns at once: the cells of one level (sim/detail/levels.h) take
// their turns side by side, one cell per lane of a 512-bit register, on
// processors with AVX-512 (sixteenLanesAvailable(), sim/detail/emitted.h).
// Private to the tick.
//
// A batch of sixteen is what two batches of eight of sim/detail/lanes.h do
// where no lane buds: the same rows gathered into the same snapshot entries,
// sixteen lanes wide, and the same Modify rules and Divide tests in machine
// code made for the genome (SixteenLaneFunctions), each lane's float
// operations those of the one-cell turn in the same order. A level holds at
// most sixteen cells (TurnLevels::MOST), so it is one batch: a level of
// sixteen whose cells were all found unable to bud (no generations left, or
// every square around them taken) takes a batch that only asks whether some
// Divide rule passes (cheap-first); any other level of 9 to 16 cells takes one
// in which the lanes that may bud search the Divide rules in genome order, as
// the eight-lane batches do, to learn whether their child would be made, and
// the others only whether some Divide rule passes (the lanes past a short
// level's cells unused). Every cell's results are written back, since budding
// changes nothing of the parent; a cell whose child is made has it budded
// from the batch's snapshots, from the state values after the Modify rules
// before its Divide rule, made again for it. A level of 1 to 8
// cells is one batch of eight. A cell that cannot bud never can again, and a
// level of sixteen gains no cell, so what the batches find is kept from pass
// to pass as one flag a level. Cells of one level are never neighbours, so
// their turns give the same results in any batches and any order; the children
// are put in their parents' colony order afterwards, as for the eight-lane
// pass. What it costs: a few kilobytes of stack per batch, a byte per level,
// and a second mapping of code per genome, made the first time a level of
// nine cells or more is taken under it.
#pragma once

#include <cstdint>

#include "detail/emitted.h"

namespace fennowort {
class World;
}

namespace fennowort::detail {

class TickMachinery;

/// The pass over the colony, level by level, a level of 9 to 16 cells
/// sixteen at a time and a smaller one eight at a time: every cell's
/// turn, with the children appended to machinery.budded. Needs what
/// levelPassEightLanes needs, and sixteenLanesAvailable(); `code` is the
/// eight-lane machine code where it is made (as for levelPassEightLanes).
void levelPassSixteenLanes(World& w, TickMachinery& machinery, const EmittedFunctions* code);

}  // namespace fennowort::detail

// Sixteen turns at once: the cells of one level (sim/detail/levels.h) take
// their turns side by side, one cell per lane of a 512-bit register, on
// processors with AVX-512 (sixteenLanesAvailable(), sim/detail/emitted.h).
// Private to the tick.
//
// A batch of sixteen is what a batch of eight of sim/detail/lanes.h does,
// for twice the cells: the same rows gathered into the same snapshot
// entries, sixteen lanes wide, and the same Modify rules and Divide tests
// in machine code made for the genome (SixteenLaneFunctions), each lane's
// float operations those of the one-cell turn in the same order. Only the
// batches in which no cell can bud go sixteen at a time: a full level's
// sixteen cells of which none may divide, or each may only where all eight
// squares around it are taken. Any other batch, and the last cells of a
// level that do not fill sixteen lanes, take eight-lane turns. Since cells
// of one level are never neighbours, the turns of a level give the same
// results in any batches. What it costs: a few kilobytes of stack per
// batch, and a second mapping of code per genome, made the first time a
// batch goes sixteen at a time under that genome.
#pragma once

#include "detail/emitted.h"

namespace fennowort {
class World;
}

namespace fennowort::detail {

class TickMachinery;

/// The pass over the colony, level by level, sixteen cells at a time where
/// they fill the lanes and bud nothing, else eight at a time: every cell's
/// turn, with the children appended to machinery.budded. Needs what
/// levelPassEightLanes needs, and sixteenLanesAvailable(); `code` is the
/// eight-lane machine code where it is made (as for levelPassEightLanes).
void levelPassSixteenLanes(World& w, TickMachinery& machinery, const EmittedFunctions* code);

}  // namespace fennowort::detail

// Sixteen turns at once: the cells of one level (sim/detail/levels.h) take
// their turns side by side, one cell per lane of a 512-bit register, on
// processors with AVX-512 (sixteenLanesAvailable(), sim/detail/emitted.h).
// Private to the tick.
//
// A batch of sixteen is what a full batch of eight of sim/detail/lanes.h
// does where no lane buds, for twice the cells: the same rows gathered into
// the same snapshot entries, sixteen lanes wide, and the same Modify rules
// and Divide tests in machine code made for the genome
// (SixteenLaneFunctions), each lane's float operations those of the one-cell
// turn in the same order. So only cells that cannot bud go sixteen at a time.
// Each level keeps its cells in an order of its own (WideLevel): those found
// unable to bud (no generations left, or every square around them taken)
// first, in batches of sixteen; the others, those that joined the level
// since the last pass and the quiet ones left over take eight-lane turns,
// which also find which of them can no longer bud. A cell that cannot bud
// never can again, so the order is kept from pass to pass and no pass tests
// every cell of a level before its batches. Cells of one level are never
// neighbours, so their turns give the same results in any batches and any
// order; the children are put in their parents' colony order afterwards, as
// for the eight-lane pass. What it costs: a few kilobytes of stack per
// batch, a list of a level's size per level, and a second mapping of code
// per genome, made the first time a batch goes sixteen at a time under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "detail/emitted.h"

namespace fennowort {
class World;
}

namespace fennowort::detail {

class TickMachinery;

/// One level's cells in the order in which the sixteen-lane pass takes
/// them: the level's cells (TurnLevels::members()), those found unable to
/// bud first, then the others and the ones that joined the level since the
/// last pass. Only a choice of batches: every order of a level's cells gives
/// the same results.
struct WideLevel {
    std::vector<uint32_t> cells;
    /// How many cells come first that cannot bud (no generations left, or
    /// every square around them taken), which they never can again.
    std::size_t quiet = 0;
};

/// The pass over the colony, level by level, sixteen cells at a time where
/// they fill the lanes and bud nothing, else eight at a time: every cell's
/// turn, with the children appended to machinery.budded. Needs what
/// levelPassEightLanes needs, and sixteenLanesAvailable(); `code` is the
/// eight-lane machine code where it is made (as for levelPassEightLanes).
void levelPassSixteenLanes(World& w, TickMachinery& machinery, const EmittedFunctions* code);

}  // namespace fennowort::detail

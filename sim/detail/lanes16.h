// Sixteen turns at once: the cells of one level (sim/detail/levels.h) take
// their turns side by side, one cell per lane of a 512-bit register, on
// processors with AVX-512 (sixteenLanesAvailable(), sim/detail/emitted.h).
// Private to the tick.
//
// A batch of sixteen is what two batches of eight of sim/detail/lanes.h do
// where no lane buds: the same rows gathered into the same snapshot entries,
// sixteen lanes wide, and the same Modify rules and Divide tests in machine
// code made for the genome (SixteenLaneFunctions), each lane's float
// operations those of the one-cell turn in the same order. Each level keeps
// its cells in an order of its own (WideLevel): those found unable to bud
// (no generations left, or every square around them taken) first, in
// batches of sixteen that only ask whether some Divide rule passes
// (cheap-first); then the others, those that joined the level since the
// last pass and the quiet ones left over, in batches of sixteen (the last
// of 9 to 15 with its other lanes unused) that search the Divide rules in
// genome order, as the eight-lane batches do, to learn whether a lane's
// child would be made. A cell whose child would be is left unwritten and
// takes its turn again eight at a time, which buds it; the last 1 to 8
// cells of a level go eight at a time too. A level of 9 to 15 cells keeps no
// order and is one such batch; a level of 1 to 8 is one batch of eight. The batches
// find which cells can no longer bud; a cell that cannot bud never can
// again, so the order is kept from pass to pass and no pass tests every cell
// of a level before its batches. Cells of one level are never neighbours, so
// their turns give the same results in any batches and any order; the
// children are put in their parents' colony order afterwards, as for the
// eight-lane pass. What it costs: a few kilobytes of stack per batch, a list
// of a level's size per level, and a second mapping of code per genome, made
// the first time a level of nine cells or more is taken under it.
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
/// they fill the lanes and none buds, else eight at a time: every cell's
/// turn, with the children appended to machinery.budded. Needs what
/// levelPassEightLanes needs, and sixteenLanesAvailable(); `code` is the
/// eight-lane machine code where it is made (as for levelPassEightLanes).
void levelPassSixteenLanes(World& w, TickMachinery& machinery, const EmittedFunctions* code);

}  // namespace fennowort::detail

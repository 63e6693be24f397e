// The ways the tick can take its pass over the colony. Private to the core:
// `tick` chooses one by itself; the tests of the machinery force each one.
#pragma once

#include <cstddef>

#include "fennowort/tick.h"

namespace fennowort::detail {

enum class TickPath {
    /// What `tick` does: automaticPath() for the colony's size and levels.
    Automatic,
    /// One cell at a time in colony order.
    ColonyOrder,
    /// One cell at a time, level by level (sim/detail/levels.h): the portable
    /// form of the level order, which the eight-lane turns follow.
    LevelsOneByOne,
    /// Level by level, eight cells at a time (sim/detail/lanes.h); where that
    /// is not available (eightLanesAvailable()), LevelsOneByOne instead.
    LevelsEightLanes,
    /// LevelsEightLanes with the Modify rules of the batches that bud
    /// nothing in machine code made for the genome (sim/detail/emitted.h);
    /// where that is not available (emittedCodeAvailable()), LevelsEightLanes.
    LevelsEmitted,
};

/// The eight-lane turns beat one cell at a time from about 100 cells on
/// (bench/tick_bench.cpp, BM_Crossover: they break even at 60 to 100 cells,
/// growing or dense), provided that the levels fill the lanes: a batch of
/// eight lanes costs about as much as two one-cell turns however few of its
/// lanes are used (BM_StripFill: break-even at about two cells a batch), so
/// a colony whose levels hold one cell each (a line of cells, say) stays
/// with one cell at a time.
inline constexpr std::size_t EIGHT_LANES_FROM = 100;
inline constexpr std::size_t EIGHT_LANES_MIN_FILL = 2;  // cells per batch, on average

/// The path `tick` takes for a colony of `cells` cells whose levels make
/// `batches` batches of up to eight (TurnLevels::batches), on this
/// processor.
TickPath automaticPath(std::size_t cells, std::size_t batches);

/// `tick` by the given path; every path gives the same results.
TickReport tickWith(World& w, TickPath path);

}  // namespace fennowort::detail

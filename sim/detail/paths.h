// The ways the tick can take its pass over the colony. Private to the core:
// `tick` chooses one by itself; the tests of the machinery force each one.
#pragma once

#include <cstddef>

#include "sim/tick.h"

namespace fennowort::detail {

enum class TickPath {
    /// What `tick` does: automaticPath() for the colony's size.
    Automatic,
    /// One cell at a time in colony order.
    ColonyOrder,
    /// One cell at a time, level by level (sim/detail/levels.h): the portable
    /// form of the level order, which the eight-lane turns follow.
    LevelsOneByOne,
    /// Level by level, eight cells at a time (sim/detail/lanes.h); where that
    /// is not available (eightLanesAvailable()), LevelsOneByOne instead.
    LevelsEightLanes,
};

/// From this many cells on, the eight-lane turns beat one cell at a time
/// (bench/tick_bench.cpp, BM_Crossover: they break even at 60 to 100 cells,
/// growing or dense); below it, too few cells share a level to fill the
/// lanes and the fixed cost of a tick by levels shows.
inline constexpr std::size_t EIGHT_LANES_FROM = 100;

/// The path `tick` takes for a colony of `cells` cells on this processor.
TickPath automaticPath(std::size_t cells);

/// `tick` by the given path; every path gives the same results.
TickReport tickWith(World& w, TickPath path);

}  // namespace fennowort::detail

// The invariants of the simulation state between two ticks of a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/world.h"

namespace fennowort {

/// The colony of a run never spreads further than this from the seed square in
/// x or in y: each generation moves one square, and a run starts with
/// INITIAL_GENERATIONS.
inline constexpr int32_t MAX_SEED_DISTANCE = INITIAL_GENERATIONS;

/// Checks `w` as it stands between two ticks of a run (after startUp or a
/// restart, or after any tick) and describes the first invariant that does
/// not hold, naming the cell by colony position and square; empty when all
/// hold. In order:
///  - pendingBirths is empty;
///  - colony holds birthCount + 1 cells;
///  - every cell lies within MAX_SEED_DISTANCE squares of (SEED_X, SEED_Y) in
///    x and in y;
///  - every generationsLeft lies in 0..INITIAL_GENERATIONS;
///  - every state value lies in [0, 1] (NaN does not);
///  - no two cells stand on one square.
/// Costs one pass over the colony and one hash entry per cell.
std::string brokenInvariant(const World& w);

/// The same checks on the parts of a world: its colony, its pending children
/// and its birthCount.
std::string brokenInvariant(const std::vector<Cell>& colony, const std::vector<Cell>& pendingBirths, int32_t birthCount);

}  // namespace fennowort

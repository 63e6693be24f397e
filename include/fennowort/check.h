// The invariants of the simulation state between two ticks of a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fennowort/tick.h"
#include "fennowort/world.h"

namespace fennowort {

/// The colony of a run never spreads further than this from the seed square in
/// x or in y: each generation moves one square, and a run starts with
/// INITIAL_GENERATIONS.
inline constexpr int32_t MAX_SEED_DISTANCE = INITIAL_GENERATIONS;

/// The colony can never hold more cells than this: a cell a columns right of
/// and b rows below the seed is at least a + b generations from it when a and
/// b are both positive (no direction points at (+1, +1)), max(|a|, |b|)
/// otherwise, so only the 201 x 201 block less the 100 x 100 quarter right of
/// and below the seed, where just the 4,950 squares with a + b <= 100 are in
/// reach, can be filled.
inline constexpr size_t MAX_COLONY = 201 * 201 - 100 * 100 + 4'950;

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

/// What is wrong with `w` after a tick that gave `report`, run on a world
/// whose counters were `tickBefore` and `birthsBefore`; empty when nothing is.
/// In order: the stall check's shape (the tick restarts a run exactly when it
/// was the run's third and no child had been placed, never a run that has
/// grown, and a restart leaves the seed cell alone); brokenInvariant; the
/// lineage bound (every cell's generationsLeft is at most INITIAL_GENERATIONS
/// less its distance in generations from the seed, hence MAX_COLONY).
std::string brokenAfterTick(const World& w, const TickReport& report, int32_t tickBefore, int32_t birthsBefore);

}  // namespace fennowort

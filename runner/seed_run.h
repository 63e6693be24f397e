// One seed of a survey: the run that `fennowort-sim --seed S --ticks T` makes,
// summed up in a SeedRecord.
#pragma once

#include <cstdint>
#include <string>

#include "runner/survey_file.h"
#include "sim/tick.h"
#include "sim/world.h"

namespace fennowort {

/// The 64-bit xxHash (XXH64, seed 0) of the genome and the colony of `w` laid
/// out as little-endian bytes, floats by their IEEE 754 bits:
///   u32 rule count, then per rule: u32 condition count, per condition
///   i32 slotA, i32 slotB, i32 kind; then i32 action, i32 direction,
///   6 x f32 childDelta, i32 stateIndex, i32 op, f32 amount;
///   u32 cell count, then per cell in colony order: i32 x, i32 y,
///   i32 generationsLeft, u8 hasDivided (0 or 1), 6 x f32 state.
/// The README gives the same layout; a test pins a known seed's value.
uint64_t stateHash(const World& w);

/// The colony's bounding box in squares: max - min + 1 in x and in y (0 x 0
/// for an empty colony).
void boundingBox(const World& w, uint32_t& width, uint32_t& height);

/// The colony can never hold more cells than this: a cell a columns right of
/// and b rows below the seed is at least a + b generations from it when a and
/// b are both positive (no direction points at (+1, +1)), max(|a|, |b|)
/// otherwise, so only the 201 x 201 block less the 100 x 100 quarter right of
/// and below the seed, where just the 4,950 squares with a + b <= 100 are in
/// reach, can be filled.
inline constexpr size_t MAX_COLONY = 201 * 201 - 100 * 100 + 4'950;

/// What --check finds wrong with `w` after a tick that gave `report`, run
/// on a world whose counters were `tickBefore` and `birthsBefore`; empty
/// when nothing is (the checks runSeed lists).
std::string brokenAfterTick(const World& w, const TickReport& report, int32_t tickBefore, int32_t birthsBefore);

/// Runs `seed` for `ticks` ticks from start-up on a fresh World. With `check`,
/// after every tick: brokenInvariant (sim/check.h); the stall check's shape
/// (the tick restarts a run exactly when it was the run's third and no child
/// had been placed, never a run that has grown); and the lineage bound (every
/// cell's generationsLeft is at most 100 less its distance in generations from
/// the seed, hence MAX_COLONY). At the first fault, returns false with `fault`
/// naming the tick and what broke; `record` then holds what was run so far.
bool runSeed(uint32_t seed, uint64_t ticks, bool check, SeedRecord& record, std::string& fault);

}  // namespace fennowort

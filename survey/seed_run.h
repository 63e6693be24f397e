// One seed of a survey: the run that `fennowort-sim --seed S --ticks T` makes,
// summed up in a SeedRecord.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "fennowort/world.h"
#include "survey/survey_file.h"

namespace fennowort {

/// Runs `seed` for `ticks` ticks from start-up on a fresh World. With `check`,
/// brokenAfterTick (fennowort/check.h) after every tick. At the first fault, returns
/// false with `fault` naming the tick and what broke; `record` then holds what
/// was run so far.
///
/// `watch`, when set, sees the world after every tick (with the ticks done)
/// and once more at the end, when `record` is filled in.
struct SeedWatch {
    std::function<void(const World&, uint64_t done)> afterTick;
    std::function<void(const World&)> atEnd;
};
bool runSeed(uint32_t seed, uint64_t ticks, bool check, SeedRecord& record, std::string& fault,
             const SeedWatch& watch = {});

}  // namespace fennowort

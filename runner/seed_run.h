// One seed of a survey: the run that `fennowort-sim --seed S --ticks T` makes,
// summed up in a SeedRecord.
#pragma once

#include <cstdint>
#include <string>

#include "runner/survey_file.h"

namespace fennowort {

/// Runs `seed` for `ticks` ticks from start-up on a fresh World. With `check`,
/// brokenAfterTick (sim/check.h) after every tick. At the first fault, returns
/// false with `fault` naming the tick and what broke; `record` then holds what
/// was run so far.
bool runSeed(uint32_t seed, uint64_t ticks, bool check, SeedRecord& record, std::string& fault);

}  // namespace fennowort

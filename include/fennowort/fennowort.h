// The simulation core, whole: cells and the random source, rules and the
// genome, rule application, the World, the tick, restarts, the checks of a
// world between two ticks, a run's tick loop and the walk over its state.
//
// A host makes a World, calls startUp and then tick as often as it likes.
#pragma once

#include "fennowort/check.h"
#include "fennowort/colony.h"
#include "fennowort/genome.h"
#include "fennowort/restart.h"
#include "fennowort/rules.h"
#include "fennowort/run.h"
#include "fennowort/state.h"
#include "fennowort/tick.h"
#include "fennowort/world.h"

// Restarts and the stall check.
#pragma once

#include <cstdio>

#include "fennowort/world.h"

namespace fennowort {

inline constexpr const char* RESTART_MESSAGE = "Restarting simulation\n";

/// Ends the run: empties both lists, zeroes both counters, places a new seed
/// cell (six draws), then, when newGenome is set, draws a new genome (the
/// draws after the seed's). Prints nothing: hosts announce restarts.
void restart(World& w, bool newGenome);

/// Restarts with a new genome when the run has reached its third tick without
/// placing a child (tickCount > 2 and birthCount == 0); returns whether it did.
bool checkStall(World& w);

/// Prints "Restarting simulation\n" on `console` and flushes it at once, so
/// that a log or a pipe sees each restart as it happens.
void announceRestart(std::FILE* console);

}  // namespace fennowort

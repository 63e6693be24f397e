#include "sim/restart.h"

#include <cstdio>

namespace fennowort {

void restart(World& w, bool newGenome)
{
    w.colony.clear();
    w.index.clear();
    w.pendingBirths.clear();
    w.tickCount = 0;
    w.birthCount = 0;
    placeSeedCell(w);
    if (newGenome) w.genome = buildGenome(w.random, w.conditionsPerRule);
    if (w.console != nullptr) {
        std::fputs(RESTART_MESSAGE, w.console);
        // Flushed at once, so a log or a pipe sees each restart as it happens.
        std::fflush(w.console);
    }
}

void checkStall(World& w)
{
    if (w.tickCount > 2 && w.birthCount == 0) restart(w, true);
}

}  // namespace fennowort

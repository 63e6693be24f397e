#include "fennowort/restart.h"

#include "detail/machinery.h"

namespace fennowort {

using detail::WorldAccess;

void restart(World& w, bool newGenome)
{
    WorldAccess::clearColony(w);
    WorldAccess::pendingBirths(w).clear();
    w.tickCount = 0;
    w.birthCount = 0;
    placeSeedCell(w);
    if (newGenome) {
        buildGenomeInto(w.random, w.conditionsPerRule, WorldAccess::genome(w));
        WorldAccess::machinery(w).genomeChanged();
    }
}

bool checkStall(World& w)
{
    if (w.tickCount > 2 && w.birthCount == 0) {
        restart(w, true);
        return true;
    }
    return false;
}

void announceRestart(std::FILE* console)
{
    std::fputs(RESTART_MESSAGE, console);
    std::fflush(console);
}

}  // namespace fennowort

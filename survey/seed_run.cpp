#include "survey/seed_run.h"

#include "fennowort/run.h"
#include "fennowort/state.h"
#include "measures/measures.h"
#include "picture/picture.h"

namespace fennowort {

bool runSeed(uint32_t seed, uint64_t ticks, bool check, SeedRecord& record, std::string& fault, const SeedWatch& watch)
{
    // A fresh World draws the start-up genome, as fennowort-sim's does.
    World w;
    startUp(w, seed);
    GrowthLog growth;
    growth.observe(w);
    TickObserver observer;
    observer.afterTick = [&](const World& now, uint64_t done) {
        growth.observe(now);
        if (watch.afterTick) watch.afterTick(now, done);
        return std::string();
    };
    const RunOutcome outcome = runTicks(w, ticks, check, observer);
    record = SeedRecord{};
    record.seed = seed;
    record.ticks = outcome.ticks;
    record.restarts = outcome.restarts;
    record.run = w.tickCount;
    record.births = w.birthCount;
    record.cells = w.colony().size();
    const BoundingBox box = boundingBox(w.colony());
    record.width = static_cast<uint32_t>(box.width());
    record.height = static_cast<uint32_t>(box.height());
    record.hash = stateHash(w);
    record.colours = countDrawnColours(w.colony());
    record.symmetry = symmetry(w.colony());
    record.half = growth.half();
    record.lz = lzPhrases(w.colony());
    if (watch.atEnd) watch.atEnd(w);
    if (outcome.broken.empty()) return true;
    fault = "tick " + std::to_string(outcome.ticks) + " (tick " + std::to_string(outcome.brokenRunTick) +
            " of its run): " + outcome.broken;
    return false;
}

}  // namespace fennowort

#include "survey/seed_run.h"

#include <memory>

#include "fennowort/run.h"
#include "fennowort/state.h"
#include "measures/measures.h"
#include "picture/picture.h"

namespace fennowort {

namespace {

// The World that this thread's seeds run in, one after another: made fresh
// for each (makeFresh), as fennowort-sim's own World starts, but with the
// memory of the runs before it. A run that ends by an exception (a stop, out
// of memory) leaves it to be made anew.
class SpareWorld {
public:
    World& take()
    {
        if (world_)
            makeFresh(*world_);
        else
            world_ = std::make_unique<World>();
        return *world_;
    }
    void drop() { world_.reset(); }

private:
    std::unique_ptr<World> world_;
};

thread_local SpareWorld spare;

// Drops the spare World unless the run got to its end.
struct DropUnlessDone {
    bool done = false;
    ~DropUnlessDone()
    {
        if (!done) spare.drop();
    }
};

}  // namespace

bool runSeed(uint32_t seed, uint64_t ticks, bool check, SeedRecord& record, std::string& fault, const SeedWatch& watch)
{
    DropUnlessDone guard;
    World& w = spare.take();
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
    const ShapeMeasures shape = shapeMeasures(w.colony());
    record.symmetry = shape.symmetry;
    record.half = growth.half();
    record.lz = shape.lz;
    if (watch.atEnd) watch.atEnd(w);
    guard.done = true;
    if (outcome.broken.empty()) return true;
    fault = "tick " + std::to_string(outcome.ticks) + " (tick " + std::to_string(outcome.brokenRunTick) +
            " of its run): " + outcome.broken;
    return false;
}

}  // namespace fennowort

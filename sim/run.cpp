#include "fennowort/run.h"

#include "fennowort/check.h"
#include "fennowort/tick.h"

namespace fennowort {

RunOutcome runTicks(World& w, uint64_t ticks, bool check, const TickObserver& observer)
{
    RunOutcome outcome;
    while (outcome.ticks < ticks) {
        const int32_t tickBefore = w.tickCount;
        const int32_t birthsBefore = w.birthCount;
        const TickReport report = tick(w);
        ++outcome.ticks;
        if (report.restarted) {
            ++outcome.restarts;
            if (observer.restarted) observer.restarted(w);
        }
        if (check) {
            outcome.broken = brokenAfterTick(w, report, tickBefore, birthsBefore);
            if (!outcome.broken.empty()) {
                outcome.brokenRunTick = wrappingAdd(tickBefore, 1);
                break;
            }
        }
        if (observer.afterTick) {
            outcome.failed = observer.afterTick(w, outcome.ticks);
            if (!outcome.failed.empty()) break;
        }
    }
    return outcome;
}

}  // namespace fennowort

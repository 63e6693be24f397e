/*
 * Counts ticks for the title and fixes the order of one idle call.
 */
#include "view/frame.h"

#include <cstdio>

#include "fennowort/colony.h"
#include "fennowort/restart.h"

namespace fennowort {

bool advanceTitle(FrameLoop& loop, int32_t now)
{
    // Wrapping count: a clock that stands still for 2^31 ticks must not make
    // this overflow.
    loop.ticksSinceTitle = wrappingAdd(loop.ticksSinceTitle, 1);
    if (elapsedMilliseconds(now, loop.lastTitleTime) < TITLE_INTERVAL_MS) return false;
    std::snprintf(loop.titleBuffer.data(), loop.titleBuffer.size(), "FPS: %d", loop.ticksSinceTitle);
    loop.ticksSinceTitle = 0;
    // Counting from now lets lateness carry over: a title set at 1250 ms is next replaced at 2250
    // or later.
    loop.lastTitleTime = now;
    return true;
}

bool runIdle(World& w, const FrameLoop& loop, const IdleSteps& steps)
{
    if (steps.tick(w).restarted) announceRestart(steps.console);
    steps.updateTitle();
    steps.paceWait();
    // At speed 3, tickCount 6 is drawn and 7 is not.
    if (!drawAfterTick(loop.speed, w.tickCount)) return false;
    steps.draw();
    return true;
}

}  // namespace fennowort

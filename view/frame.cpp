#include "view/frame.h"

#include <cstdio>

#include "sim/colony.h"

namespace fennowort {

FrameLoop frameLoop;

bool updateTitle(FrameLoop& loop, int32_t now)
{
    // Wrapping count: a clock that stands still for 2^31 ticks must not make
    // this overflow.
    loop.ticksSinceTitle = wrappingAdd(loop.ticksSinceTitle, 1);
    if (elapsedMilliseconds(now, loop.lastTitleTime) < TITLE_INTERVAL_MS) return false;
    std::snprintf(loop.titleBuffer.data(), loop.titleBuffer.size(), "FPS: %d", loop.ticksSinceTitle);
    loop.ticksSinceTitle = 0;
    loop.lastTitleTime = now;
    return true;
}

}  // namespace fennowort

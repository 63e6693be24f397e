#include "view/frame.h"

#include <cstdio>

namespace fennowort {

FrameLoop frameLoop;

bool updateTitle(FrameLoop& loop, int32_t now)
{
    // Wrapping count: a clock that stands still for 2^31 ticks must not make
    // this overflow.
    loop.ticksSinceTitle = static_cast<int32_t>(static_cast<uint32_t>(loop.ticksSinceTitle) + 1u);
    if (elapsedMilliseconds(now, loop.lastTitleTime) < TITLE_INTERVAL_MS) return false;
    std::snprintf(loop.titleBuffer.data(), loop.titleBuffer.size(), "FPS: %d", loop.ticksSinceTitle);
    loop.ticksSinceTitle = 0;
    loop.lastTitleTime = now;
    return true;
}

}  // namespace fennowort

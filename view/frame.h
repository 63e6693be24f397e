// The frame loop's state and the window-free half of its work: the draw
// decision after each tick, the pacing delay and its spin, the title cadence,
// and one whole idle call with its edges (the tick, the clocks, the title and
// the drawing) handed in. The GLUT side (view/app.h) passes the real ones.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "fennowort/tick.h"
#include "fennowort/world.h"

namespace fennowort {

inline constexpr int32_t TITLE_INTERVAL_MS = 1000;
inline constexpr int64_t PACE_STEP_MS = 5;
inline constexpr std::size_t TITLE_BUFFER_SIZE = 100;

struct FrameLoop {
    /// At 0 or below every tick is drawn and lasts at least (1 - speed) * 5 ms;
    /// above 0 only ticks that leave tickCount a multiple of speed are drawn.
    int32_t speed = 0;
    int32_t ticksSinceTitle = 0;  // ticks ended since the title last changed
    int32_t lastTitleTime = 0;    // GLUT elapsed milliseconds at that change
    std::array<char, TITLE_BUFFER_SIZE> titleBuffer{};  // the last title set by updateTitle
};

/// Whether the tick that left tickCount as it is gets drawn.
constexpr bool drawAfterTick(int32_t speed, int32_t tickCount)
{
    return speed <= 0 || tickCount % speed == 0;
}

/// The least length of a tick in milliseconds: (1 - speed) * 5 at speed 0 or
/// below, 0 above. Formed in 64 bits, so every speed has its true delay.
constexpr int64_t paceDelay(int32_t speed)
{
    return speed > 0 ? 0 : (1 - static_cast<int64_t>(speed)) * PACE_STEP_MS;
}

/// now - then on GLUT's 32-bit millisecond counter, modulo 2^32, as a signed
/// number: stays small and right across the counter's wrap.
constexpr int32_t elapsedMilliseconds(int32_t now, int32_t then)
{
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}

/// Counts one ended tick. When `now` is TITLE_INTERVAL_MS or more past
/// lastTitleTime, writes "FPS: <ticks>" into titleBuffer, starts the count
/// afresh from `now` and returns true: the caller then shows titleBuffer.
bool advanceTitle(FrameLoop& loop, int32_t now);

/// Milliseconds of a steady clock, the clock that paceWait spins on.
inline int64_t steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

/// Spins, reading `nowMs` again and again, until it shows paceDelay(speed)
/// milliseconds past its first reading. Returns at once, without reading the
/// clock, when speed is above 0. Handles nothing else while it spins.
template <typename Clock>
void holdPace(int32_t speed, Clock&& nowMs)
{
    if (speed > 0) return;
    const int64_t target = nowMs() + paceDelay(speed);
    while (nowMs() < target) {
    }
}

/// The steps of one idle call, handed in so that the order and the draw
/// decision can be run without a window.
struct IdleSteps {
    std::function<TickReport(World&)> tick;  // one tick of the world
    std::function<void()> updateTitle;        // counts the tick; sets the title once a second
    std::function<void()> paceWait;           // holds the tick to its least length
    std::function<void()> draw;               // draws one frame
    std::FILE* console = nullptr;             // where a stall restart is announced
};

/// One call of the idle handler: the tick, whose stall restart (if any) is
/// announced on the console at once; updateTitle; paceWait; then one frame if
/// drawAfterTick(loop.speed, w.tickCount) holds for the tickCount that the
/// tick left (0 after a restart, so a restart is drawn at every speed).
/// Returns whether it drew.
bool runIdle(World& w, const FrameLoop& loop, const IdleSteps& steps);

}  // namespace fennowort

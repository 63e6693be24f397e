// The frame loop's window-free half: draw cadence, pacing delay and spin,
// the title cadence, and the steps of one idle call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "testkit/capture.h"
#include "testkit/scenarios.h"
#include "view/frame.h"

namespace fennowort {
namespace {

constexpr int32_t I32_MAX = std::numeric_limits<int32_t>::max();
constexpr int32_t I32_MIN = std::numeric_limits<int32_t>::min();

TEST(ViewFrame, DrawCadence)
{
    struct Case {
        int32_t speed;
        int32_t tickCount;
        bool drawn;
    };
    const Case cases[] = {
        {0, 1, true},   {0, 7, true},   {-3, 7, true},  {I32_MIN, 5, true},  // 0 or below: every tick
        {1, 1, true},   {1, 7, true},                                           // 1: every tick
        {4, 4, true},   {4, 8, true},   {4, 12, true},  {4, 5, false}, {4, 6, false}, {4, 7, false},
        {5, 0, true},   {I32_MAX, 0, true},  // a stall restart leaves tickCount 0: drawn at every speed
        {I32_MAX, 1, false}, {I32_MAX, I32_MAX, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawAfterTick(c.speed, c.tickCount), c.drawn) << "speed " << c.speed << " tickCount " << c.tickCount;
}

TEST(ViewFrame, PaceDelay)
{
    struct Case {
        int32_t speed;
        int64_t delay;
    };
    const Case cases[] = {
        {0, 5}, {-1, 10}, {-2, 15}, {-3, 20}, {-9, 50}, {-199, 1000},
        {1, 0}, {4, 0}, {I32_MAX, 0},
        {I32_MIN, (int64_t{1} << 31) * 5 + 5},  // no 32-bit overflow
    };
    for (const Case& c : cases) EXPECT_EQ(paceDelay(c.speed), c.delay) << "speed " << c.speed;
}

// A millisecond clock that moves `step` ms at every reading.
struct FakeClock {
    int64_t now;
    int64_t step;
    std::vector<int64_t> readings;
    int64_t operator()()
    {
        readings.push_back(now);
        now += step;
        return readings.back();
    }
};

TEST(ViewFrame, PaceWaitSpinsUntilTheDelayHasPassed)
{
    struct Case {
        int32_t speed;
        int64_t step;
        std::vector<int64_t> readings;
    };
    const Case cases[] = {
        {0, 1, {100, 101, 102, 103, 104, 105}},  // target 105: read until it shows
        {-1, 4, {100, 104, 108, 112}},           // target 110: stops at the first reading past it
        {-3, 1000, {100, 1100}},                 // a clock that jumps past the target
        {1, 1, {}},                              // above 0: no wait, no reading
        {7, 1, {}},
    };
    for (const Case& c : cases) {
        FakeClock clock{100, c.step, {}};
        holdPace(c.speed, clock);
        EXPECT_EQ(clock.readings, c.readings) << "speed " << c.speed;
    }
}

TEST(ViewFrame, SteadyClockAdvancesWhileSpinning)
{
    const int64_t before = steadyMilliseconds();
    holdPace(-1, steadyMilliseconds);  // returns only once the clock has moved 10 ms
    EXPECT_GE(steadyMilliseconds() - before, 10);
}

std::string title(const FrameLoop& loop) { return loop.titleBuffer.data(); }

// Runs one advanceTitle per entry of `times`; returns the titles set, "" where
// none was.
std::vector<std::string> titlesAt(FrameLoop& loop, const std::vector<int32_t>& times)
{
    std::vector<std::string> set;
    for (const int32_t now : times) set.push_back(advanceTitle(loop, now) ? title(loop) : "");
    return set;
}

TEST(ViewFrame, TitleChangesOncePerSecondWithTheTickCount)
{
    FrameLoop loop;
    EXPECT_EQ(title(loop), "");
    // 999 ms after the last change is not enough; 1000 is.
    EXPECT_EQ(titlesAt(loop, {0, 500, 999, 1000, 1500, 1999, 2000}),
              (std::vector<std::string>{"", "", "", "FPS: 4", "", "", "FPS: 3"}));
    EXPECT_EQ(loop.ticksSinceTitle, 0);
    EXPECT_EQ(loop.lastTitleTime, 2000);
    // A longer gap is not scaled to a second; ticks longer than a second show 1.
    EXPECT_EQ(titlesAt(loop, {2100, 4500, 6000, 7000}), (std::vector<std::string>{"", "FPS: 2", "FPS: 1", "FPS: 1"}));
    EXPECT_EQ(title(loop), "FPS: 1");  // the buffer keeps the last title set
}

TEST(ViewFrame, TitleKeepsChangingAcrossTheElapsedTimeWrap)
{
    FrameLoop loop;
    loop.lastTitleTime = I32_MAX - 500;
    // 999 and then 1000 ms later, past the counter's wrap.
    EXPECT_EQ(titlesAt(loop, {I32_MIN + 498, I32_MIN + 499}), (std::vector<std::string>{"", "FPS: 2"}));
    EXPECT_EQ(loop.lastTitleTime, I32_MIN + 499);
    EXPECT_EQ(titlesAt(loop, {I32_MIN + 1498, I32_MIN + 1499}), (std::vector<std::string>{"", "FPS: 2"}));
}

TEST(ViewFrame, TitleCountAtTheEndsOfItsRange)
{
    FrameLoop loop;
    loop.ticksSinceTitle = I32_MAX - 1;
    EXPECT_TRUE(advanceTitle(loop, 1000));
    EXPECT_EQ(title(loop), "FPS: 2147483647");
    loop.ticksSinceTitle = I32_MAX;  // wraps instead of overflowing
    EXPECT_TRUE(advanceTitle(loop, 2000));
    EXPECT_EQ(title(loop), "FPS: -2147483648");
    EXPECT_LT(std::strlen(loop.titleBuffer.data()), loop.titleBuffer.size());
}

// Which idle calls draw, over a run of idle calls with the real tick: a
// growing world (one cell budding to the right, so no stall restart) or a
// stalling one (an empty genome: a restart in the third tick, which leaves
// tickCount 0 and so is drawn at every speed). Within each call the steps run
// in order, and a restart is announced before the title step.
TEST(ViewFrame, IdleTicksThenTitlesThenPacesThenDrawsByTheCadence)
{
    struct Case {
        int32_t speed;
        bool stalls;
        int idles;
        std::vector<int> drawn;  // which idle calls drew, counting from 1
        int restarts;
    };
    const Case cases[] = {
        {0, false, 6, {1, 2, 3, 4, 5, 6}, 0},
        {-2, false, 3, {1, 2, 3}, 0},
        {1, false, 6, {1, 2, 3, 4, 5, 6}, 0},
        {4, false, 9, {4, 8}, 0},
        {5, false, 7, {5}, 0},
        {5, true, 5, {3}, 1},
        {1, true, 4, {1, 2, 3, 4}, 1},
    };
    for (const Case& c : cases) {
        World w = testkit::emptyWorld();
        if (c.stalls) {
            setGenome(w, {});
        } else {
            setGenome(w, {testkit::divideRule(5)});
        }
        placeSeedCell(w);
        FrameLoop loop;
        loop.speed = c.speed;
        testkit::CapturedOutput console;
        std::string steps;
        const IdleSteps idleSteps{
            [&](World& world) {
                steps += 't';
                return tick(world);
            },
            [&] { steps += console.text().empty() ? 'T' : 'R'; },  // R: after a restart was announced
            [&] { steps += 'p'; },
            [&] { steps += 'd'; },
            console.file(),
        };
        std::vector<int> drawn;
        std::string expectedSteps;
        for (int idle = 1; idle <= c.idles; ++idle) {
            const size_t before = console.text().size();
            steps.clear();
            const bool drew = runIdle(w, loop, idleSteps);
            if (drew) drawn.push_back(idle);
            const bool restarted = console.text().size() > before;
            const std::string expected = std::string("t") + (restarted || !console.text().empty() ? "R" : "T") + "p" +
                                         (drew ? "d" : "");
            EXPECT_EQ(steps, expected) << "speed " << c.speed << ", idle " << idle;
        }
        EXPECT_EQ(drawn, c.drawn) << "speed " << c.speed << (c.stalls ? ", stalling" : ", growing");
        std::string restarts;
        for (int i = 0; i < c.restarts; ++i) restarts += "Restarting simulation\n";
        EXPECT_EQ(console.text(), restarts) << "speed " << c.speed;
    }
}

}  // namespace
}  // namespace fennowort

// Fuzz target: the keyboard and mouse handlers, interleaved with ticks.
//
// The bytes become a run's seed and then a sequence of events: key presses
// (every code but Esc, which ends the process), button presses and releases
// with any button number and state, drags to any coordinates, and ticks.
// After every event: zoom is finite and not below MIN_ZOOM, the pan is
// finite, + and - moved speed by one and other keys left it, a restart key
// left one seed cell, and the simulation's invariants hold.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "fennowort/tick.h"
#include "fuzz/fuzz_support.h"
#include "view/input.h"

using namespace fennowort;

namespace {

using enum Action;
using enum ConditionKind;
using enum Op;

// Ticks per input are capped: a growing run's ticks cost more and more.
constexpr int MAX_TICKS = 32;

std::FILE* nowhere()
{
    static std::FILE* const file = std::fopen("/dev/null", "w");
    return file;
}

enum Event : int { Key, Button, Drag, Tick, EVENT_COUNT };

void requireView(const ViewState& view, const char* after)
{
    if (!std::isfinite(view.zoom) || view.zoom < MIN_ZOOM)
        fuzz::fail(std::string("after ") + after + ": zoom " + std::to_string(view.zoom));
    if (!std::isfinite(view.panX) || !std::isfinite(view.panY)) fuzz::fail(std::string("after ") + after + ": pan");
}

void key(World& w, FrameLoop& loop, unsigned char code)
{
    const int32_t speedBefore = loop.speed;
    const std::size_t cellsBefore = w.colony().size();
    const int32_t ticksBefore = w.tickCount;
    if (handleKey(w, loop, code, nowhere()) != KeyAction::None) fuzz::fail("a key other than Esc asked to quit");

    const int32_t expectedSpeed =
        code == '+' ? wrappingAdd(speedBefore, 1) : code == '-' ? wrappingAdd(speedBefore, -1) : speedBefore;
    if (loop.speed != expectedSpeed) fuzz::fail("key " + std::to_string(code) + " left speed " + std::to_string(loop.speed));

    if (code == 'r' || code == 'e') {
        const bool seedOnly = w.colony().size() == 1 && w.colony()[0].x == SEED_X && w.colony()[0].y == SEED_Y &&
                              w.colony()[0].generationsLeft == INITIAL_GENERATIONS && !w.colony()[0].hasDivided;
        if (!seedOnly || w.tickCount != 0 || w.birthCount != 0 || !w.pendingBirths().empty())
            fuzz::fail("a restart key did not leave one seed cell");
        if (w.genome.size() != GENOME_SIZE) fuzz::fail("a restart key left a genome of " + std::to_string(w.genome.size()));
    } else if (w.colony().size() != cellsBefore || w.tickCount != ticksBefore) {
        fuzz::fail("key " + std::to_string(code) + " changed the run");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    World w = testkit::startedWorld(data.ConsumeIntegral<uint32_t>());
    FrameLoop loop;
    loop.speed = data.ConsumeIntegral<int32_t>();
    ViewState view;
    MouseState mouse;
    int ticks = 0;

    while (data.remaining_bytes() > 0) {
        switch (data.ConsumeIntegralInRange<int>(0, EVENT_COUNT - 1)) {
        case Key: {
            const auto code = data.ConsumeIntegral<unsigned char>();
            if (code == KEY_ESCAPE) continue;  // ends the process; its own test covers it
            key(w, loop, code);
            break;
        }
        case Button: {
            const int button = data.ConsumeIntegral<int>();
            const int state = data.ConsumeBool() ? BUTTON_DOWN : data.ConsumeIntegral<int>();
            const int x = data.ConsumeIntegral<int>();
            const int y = data.ConsumeIntegral<int>();
            const ViewState viewBefore = view;
            handleMouseButton(mouse, button, state, x, y);
            if (mouse.lastMouseX != x || mouse.lastMouseY != y) fuzz::fail("a button event did not record the pointer");
            if (view.zoom != viewBefore.zoom || view.panX != viewBefore.panX || view.panY != viewBefore.panY)
                fuzz::fail("a button event moved the view");
            break;
        }
        case Drag: {
            // Small moves as often as wild ones, so that zoom wanders both ways.
            const bool small = data.ConsumeBool();
            const int x = small ? mouse.lastMouseX / 2 + data.ConsumeIntegralInRange<int>(-300, 300) : data.ConsumeIntegral<int>();
            const int y = small ? mouse.lastMouseY / 2 + data.ConsumeIntegralInRange<int>(-300, 300) : data.ConsumeIntegral<int>();
            const ViewState viewBefore = view;
            handleMouseDrag(mouse, view, x, y);
            if (mouse.buttonDown[MIDDLE_BUTTON] != 1 && view.zoom != viewBefore.zoom)
                fuzz::fail("zoom moved without the middle button");
            if (mouse.buttonDown[RIGHT_BUTTON] != 1 && (view.panX != viewBefore.panX || view.panY != viewBefore.panY))
                fuzz::fail("the view panned without the right button");
            break;
        }
        case Tick:
            if (ticks++ >= MAX_TICKS) continue;
            tick(w);
            break;
        }
        requireView(view, "an event");
        fuzz::requireInvariants(w, "an event");
    }
    return 0;
}

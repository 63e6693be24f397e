// What keys and mouse events do to the world, the pace and the view.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "testkit/capture.h"
#include "testkit/scenarios.h"
#include "view/input.h"

namespace fennowort {
namespace {

constexpr int32_t I32_MAX = std::numeric_limits<int32_t>::max();
constexpr int32_t I32_MIN = std::numeric_limits<int32_t>::min();

// One cell from startedWorld plus the four that the constructor adds; changing that loop changes
// this count.
constexpr size_t GROWN = 5;  // cells of the run that the Keys fixture builds

// Each test drives handleKey on the same world, loop and console, so effects add up from one press
// to the next. The members are initialised before the constructor body runs, which is why it can
// already add cells to w.
struct Keys : ::testing::Test {
    Keys()
    {
        // A grown run to restart: several cells, counters well past zero.
        for (int32_t i = 1; i <= 4; ++i) addCell(w, testkit::cellAt(SEED_X + i, SEED_Y));
        // Set by hand, since no tick runs here: a restart that forgets a counter then shows as a
        // value other than 0.
        w.tickCount = 10;
        w.birthCount = 4;
    }
    KeyAction press(unsigned char key) { return handleKey(w, loop, key, console.file()); }
    // Holds everything printed since the fixture was built, not just the last key's line, so
    // expectations list the lines of all presses so far.
    std::string printed() { return console.text(); }

    World w = testkit::startedWorld(7);
    FrameLoop loop;
    testkit::CapturedOutput console;
};

TEST_F(Keys, RestartKeys)
{
    for (const bool newGenome : {true, false}) {
        // Copied anew in each round, because r has already replaced the genome by the time e is
        // pressed: e must keep the one that r produced.
        const Genome before = w.genome;
        EXPECT_EQ(press(newGenome ? 'r' : 'e'), KeyAction::None);
        ASSERT_EQ(w.colony().size(), 1u);
        EXPECT_EQ(w.colony()[0].x, SEED_X);
        EXPECT_EQ(w.colony()[0].y, SEED_Y);
        EXPECT_EQ(w.tickCount, 0);
        EXPECT_EQ(w.birthCount, 0);
        EXPECT_EQ(w.genome == before, !newGenome) << (newGenome ? "r" : "e");
        // Gives the next round a colony of two. The counters are still 0 from this restart, so the
        // colony size is what shows that e cleared the world too.
        addCell(w, testkit::cellAt(SEED_X + 1, SEED_Y));
    }
    EXPECT_EQ(printed(), "Restarting simulation\nRestarting simulation\n");
    EXPECT_EQ(loop.speed, 0);
}

TEST_F(Keys, HeldRestartKeyRestartsOncePerEvent)
{
    for (int i = 0; i < 3; ++i) press('r');
    EXPECT_EQ(printed(), "Restarting simulation\nRestarting simulation\nRestarting simulation\n");
}

TEST_F(Keys, PaceKeysHaveNoBound)
{
    struct Case {
        int32_t start;
        const char* keys;
        int32_t speed;
    };
    // Plus adds one and minus takes one away, with no floor or ceiling: -198 becomes -199, which
    // paceDelay turns into a 1000 ms wait.
    const Case cases[] = {
        {0, "+++", 3}, {0, "-", -1}, {0, "+-+-", 0}, {-198, "-", -199},
        {I32_MAX, "+", I32_MIN}, {I32_MIN, "-", I32_MAX},  // wraps at the ends of the range
    };
    for (const Case& c : cases) {
        loop.speed = c.start;
        for (const char* key = c.keys; *key != '\0'; ++key) press(static_cast<unsigned char>(*key));
        EXPECT_EQ(loop.speed, c.speed) << c.start << " " << c.keys;
    }
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(w.colony().size(), GROWN);  // no restart
}

TEST_F(Keys, OtherKeysPrintTheirCode)
{
    const World before = w;
    // The capitals R and E belong here: the restart keys are case-sensitive.
    for (const unsigned char key : {'a', 'R', 'E', '0', ' '}) EXPECT_EQ(press(key), KeyAction::None);
    // 0 and 255 are the ends of the unsigned char range; 255 must print as 255, not as a negative
    // number.
    press(0);
    press(255);
    EXPECT_EQ(printed(),
              "Unknown key pressed: 97\nUnknown key pressed: 82\nUnknown key pressed: 69\n"
              "Unknown key pressed: 48\nUnknown key pressed: 32\nUnknown key pressed: 0\n"
              "Unknown key pressed: 255\n");
    EXPECT_EQ(w.colony(), before.colony());
    EXPECT_EQ(w.tickCount, before.tickCount);
    EXPECT_EQ(loop.speed, 0);
}

// Quit is only returned, which is why the test can go on and inspect the world afterwards; ending
// the program is left to the caller.
TEST_F(Keys, EscapeAsksToQuitAndChangesNothing)
{
    EXPECT_EQ(press(KEY_ESCAPE), KeyAction::Quit);
    EXPECT_EQ(w.colony().size(), GROWN);
    EXPECT_EQ(loop.speed, 0);
    EXPECT_EQ(printed(), "");
}

// A mouse event, as the GLUT handlers receive it.
struct Event {
    enum Kind { Press, Release, Drag } kind;
    // A drag carries no button, so handleMouseDrag has to learn from MouseState which ones are
    // held.
    int button;  // Press and Release only
    int x;
    int y;
};

// The mouse and view state last across calls of run, so a test can split one gesture into several
// calls and check the view in between.
struct Pointer {
    MouseState mouse;
    ViewState view;
    void run(const std::vector<Event>& events)
    {
        for (const Event& e : events) {
            if (e.kind == Event::Drag)
                handleMouseDrag(mouse, view, e.x, e.y);
            else
                handleMouseButton(mouse, e.button, e.kind == Event::Press ? BUTTON_DOWN : BUTTON_UP, e.x, e.y);
        }
    }
};

TEST(ViewMouse, MiddleDragZooms)
{
    struct Case {
        const char* what;
        float zoom;
        int dy;  // one drag event, this far down from the press
        float expected;
    };
    // Each pixel of upward travel adds 0.002 to the zoom: 100 px up from 0.2 gives 0.2 + 100 *
    // 0.002 = 0.4, and 100 px down would give 0, so the floor takes over.
    const Case cases[] = {
        {"100 px up doubles the start zoom", 0.2f, -100, 0.4f},
        {"100 px down from 0.2 stops at the floor", 0.2f, 100, MIN_ZOOM},
        {"5 px up from the floor", MIN_ZOOM, -5, 0.0199999996f},
        {"no travel at the floor stays there", MIN_ZOOM, 0, MIN_ZOOM},
        {"far down stops at the floor", 3.0f, 100000, MIN_ZOOM},
        {"no upper bound", 1.0f, -1000000, 2001.0f},
        // 0.2f + 13 * 0.002 taken in float would give 0x1.ced918p-3.
        {"computed in double, stored as float", 0.2f, -13, 0x1.ced916p-3f},
    };
    for (const Case& c : cases) {
        Pointer p;
        p.view.zoom = c.zoom;
        p.run({{Event::Press, MIDDLE_BUTTON, 40, 500}, {Event::Drag, 0, 40, 500 + c.dy}});
        // An exact comparison, as the double-precision case differs from a float computation only
        // in the last bits.
        EXPECT_EQ(p.view.zoom, c.expected) << c.what;
        EXPECT_EQ(p.view.panX, 0.0f);
        EXPECT_EQ(p.view.panY, 0.0f);
    }
}

TEST(ViewMouse, MiddleDragSteps)
{
    Pointer p;
    p.run({{Event::Press, MIDDLE_BUTTON, 10, 500}, {Event::Drag, 0, 10, 600}});
    EXPECT_EQ(p.view.zoom, MIN_ZOOM);
    // From 600 to 595 is 5 px up, which lifts the zoom off the floor by 0.01. Measured from the
    // press at 500 it would be 95 px down and the zoom would stay at the floor.
    p.run({{Event::Drag, 0, 10, 595}});  // measured from the last event, not the press
    EXPECT_EQ(p.view.zoom, 0.0199999996f);
    p.run({{Event::Release, MIDDLE_BUTTON, 10, 595}, {Event::Drag, 0, 10, 0}});  // released: no zoom
    EXPECT_EQ(p.view.zoom, 0.0199999996f);
}

TEST(ViewMouse, RightDragPans)
{
    struct Case {
        const char* what;
        float panX, panY;
        Event press, drag;
        float expectedX, expectedY;
    };
    // The pan grows by twice the travel: (10, -5) gives (20, -10). The widest travel, 4294967295,
    // does not fit in 32 bits, so the subtraction has to be done in a wider type.
    const Case cases[] = {
        {"10 right and 5 up", 0, 0, {Event::Press, RIGHT_BUTTON, 200, 200}, {Event::Drag, 0, 210, 195}, 20, -10},
        {"from the press position", 0, 0, {Event::Press, RIGHT_BUTTON, 100, 100}, {Event::Drag, 0, 103, 100}, 6, 0},
        {"outside the window, unclamped", 7, -3, {Event::Press, RIGHT_BUTTON, 10, 10}, {Event::Drag, 0, -500, -20},
         7 - 1020, -3 - 60},
        // 2^25 + 2.5 rounds up to 2^25 + 4 in one step; converting 2 * dx to
        // float first would round it down to 2^25.
        {"summed in double, stored as float", 0.5f, 0, {Event::Press, RIGHT_BUTTON, 0, 0},
         {Event::Drag, 0, (1 << 24) + 1, 0}, 33554436.0f, 0},
        {"the widest travel", 0, 0, {Event::Press, RIGHT_BUTTON, I32_MIN, I32_MAX}, {Event::Drag, 0, I32_MAX, I32_MIN},
         2 * 4294967295.0f, -2 * 4294967295.0f},
    };
    for (const Case& c : cases) {
        Pointer p;
        p.view.panX = c.panX;
        p.view.panY = c.panY;
        p.run({c.press, c.drag});
        EXPECT_EQ(p.view.panX, c.expectedX) << c.what;
        EXPECT_EQ(p.view.panY, c.expectedY) << c.what;
        EXPECT_EQ(p.view.zoom, START_ZOOM) << c.what;
        // The drag becomes the new reference point, so the next one adds only its own travel.
        EXPECT_EQ(p.mouse.lastMouseX, c.drag.x) << c.what;
        EXPECT_EQ(p.mouse.lastMouseY, c.drag.y) << c.what;
    }
}

TEST(ViewMouse, BothButtonsZoomAndPanFromOneTravel)
{
    Pointer p;
    // The travel is (10, -50): zoom 0.2 + 50 * 0.002 = 0.3 and pan (20, -100). The last position
    // may be updated only after both have used it.
    p.run({{Event::Press, MIDDLE_BUTTON, 50, 50}, {Event::Press, RIGHT_BUTTON, 50, 50}, {Event::Drag, 0, 60, 0}});
    EXPECT_EQ(p.view.zoom, 0.3f);
    EXPECT_EQ(p.view.panX, 20.0f);
    EXPECT_EQ(p.view.panY, -100.0f);  // the vertical travel, not the zero left after recording it
}

TEST(ViewMouse, ButtonsRecordThePointer)
{
    struct Case {
        const char* what;
        std::vector<Event> events;
        // One slot each for left, middle and right, 1 while held. Buttons 3, 4 and -1 have no slot
        // and must not be used as an index.
        std::array<int32_t, 3> buttonDown;
        int32_t lastX, lastY;
    };
    const Case cases[] = {
        {"press", {{Event::Press, LEFT_BUTTON, 3, 4}}, {1, 0, 0}, 3, 4},
        {"a release records its position",
         {{Event::Press, RIGHT_BUTTON, 0, 0}, {Event::Drag, 0, 20, 20}, {Event::Release, RIGHT_BUTTON, 50, 60}},
         {0, 0, 0},
         50,
         60},
        {"buttons are held independently",
         {{Event::Press, LEFT_BUTTON, 1, 1}, {Event::Press, MIDDLE_BUTTON, 2, 2}, {Event::Press, RIGHT_BUTTON, 3, 3},
          {Event::Release, MIDDLE_BUTTON, 4, 4}},
         {1, 0, 1},
         4,
         4},
        {"other buttons only record the position",
         {{Event::Press, 3, 9, 8}, {Event::Press, 4, 7, 6}, {Event::Press, -1, 5, 4}},
         {0, 0, 0},
         5,
         4},
    };
    for (const Case& c : cases) {
        Pointer p;
        p.run(c.events);
        EXPECT_EQ(p.mouse.buttonDown, c.buttonDown) << c.what;
        EXPECT_EQ(p.mouse.lastMouseX, c.lastX) << c.what;
        EXPECT_EQ(p.mouse.lastMouseY, c.lastY) << c.what;
    }
}

TEST(ViewMouse, DragsWithoutMiddleOrRightLeaveTheView)
{
    for (const bool leftHeld : {true, false}) {
        Pointer p;
        if (leftHeld) p.run({{Event::Press, LEFT_BUTTON, 100, 100}});
        // With no button held this drag has no press before it; the position is still recorded,
        // even outside the window.
        p.run({{Event::Drag, 0, 150, 30}, {Event::Drag, 0, -40, 900}});
        EXPECT_EQ(p.view.zoom, START_ZOOM);
        EXPECT_EQ(p.view.panX, 0.0f);
        EXPECT_EQ(p.view.panY, 0.0f);
        EXPECT_EQ(p.mouse.lastMouseX, -40);
        EXPECT_EQ(p.mouse.lastMouseY, 900);
    }
}

}  // namespace
}  // namespace fennowort

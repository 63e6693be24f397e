// The picture renderer against the window: the same colony drawn by the window
// program's display in a real GLUT window (Xvfb, Mesa's software GL) and read
// back with glReadPixels, and drawn by renderColony, must agree to the byte at
// every view tried.
//
// The program's display is drawColony followed by the swap; the test reads
// the frame just before the swap would show it.
#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fennowort/tick.h"
#include "picture/picture.h"
#include "testkit/scenarios.h"
#include "testkit/xsession.h"
#include "view/app.h"
#include "view/render.h"

namespace fennowort {
namespace {

// One window for the whole test program: GLUT is initialised once per process.
class WindowPicture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new harness::Xvfb();
        setenv("DISPLAY", server->display().c_str(), 1);
        int argc = 1;
        char name[] = "fennowort_window_picture_test";
        char* argv[] = {name, nullptr};
        // The window program's own window, title, mode, clear colour and
        // handlers; GLUT's loop is never entered, so only the calls below draw.
        openWindow(argc, argv);
        reshape(VIEW_WIDTH, VIEW_HEIGHT);
    }

    static Picture windowPixels(const World& w, const ViewState& view)
    {
        world = w;
        viewState = view;
        // What display draws, read from the back buffer before the swap
        // (the window has not been mapped, so its front buffer holds
        // nothing yet).
        drawColony(world.colony(), viewState);
        glFinish();
        // GL's rows run from the bottom.
        std::vector<uint8_t> bottomUp(static_cast<std::size_t>(VIEW_WIDTH) * VIEW_HEIGHT * 3);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, VIEW_WIDTH, VIEW_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
        Picture picture{VIEW_WIDTH, VIEW_HEIGHT, std::vector<uint8_t>(bottomUp.size())};
        const std::size_t row = static_cast<std::size_t>(VIEW_WIDTH) * 3;
        for (int y = 0; y < VIEW_HEIGHT; ++y)
            std::memcpy(picture.rgb.data() + row * static_cast<std::size_t>(y),
                        bottomUp.data() + row * static_cast<std::size_t>(VIEW_HEIGHT - 1 - y), row);
        return picture;
    }

    static ::testing::AssertionResult samePixels(const World& w, const ViewState& view)
    {
        const Picture expected = windowPixels(w, view);
        const Picture actual = renderColony(w.colony(), view, VIEW_WIDTH, VIEW_HEIGHT);
        int differing = 0;
        std::ostringstream first;
        for (int y = 0; y < VIEW_HEIGHT; ++y)
            for (int x = 0; x < VIEW_WIDTH; ++x) {
                const uint8_t* e = expected.at(x, y);
                const uint8_t* a = actual.at(x, y);
                if (std::memcmp(e, a, 3) == 0) continue;
                if (++differing <= 5)
                    first << " (" << x << ", " << y << "): window " << int{e[0]} << "," << int{e[1]} << ","
                          << int{e[2]} << " picture " << int{a[0]} << "," << int{a[1]} << "," << int{a[2]} << ";";
            }
        if (differing == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << differing << " pixels differ at zoom " << view.zoom << " pan ("
                                             << view.panX << ", " << view.panY << "):" << first.str();
    }

    static harness::Xvfb* server;
};
harness::Xvfb* WindowPicture::server = nullptr;

// Seed 1129 grown for a while: a colony of thousands of cells in many colours.
const World& grownColony()
{
    static const World grown = [] {
        World w = testkit::startedWorld(1129);
        for (int i = 0; i < 400; ++i) tick(w);
        return w;
    }();
    return grown;
}

// Views centred on the seed square's centre at the given zoom, moved by a
// fraction of a square, so that square edges land between pixel centres, on
// them, or close to them.
ViewState onSeed(float zoom, float dx = 0, float dy = 0)
{
    return {zoom, -(CELL_PIXELS * SEED_X + 2.5f) + dx, -(CELL_PIXELS * SEED_Y + 2.5f) + dy};
}

TEST_F(WindowPicture, GrownColonyAtManyViews)
{
    const World& w = grownColony();
    ASSERT_GT(w.colony().size(), 2000u);
    const ViewState views[] = {
        ViewState{},                        // the default view: one pixel a square
        {1.0f, 0.0f, 0.0f},                 // the squares' edges on pixel boundaries
        {0.37f, -880.3f, -487.65f},         // fractional pan
        {3.7f, -900.0f, -500.0f},           // 18.5 pixels a square: every other edge on pixel centres
        onSeed(3.7f),
        onSeed(3.7f, 0.1f, -0.27f),
        onSeed(0.013f),                     // many squares to a pixel
        onSeed(2.5f, 0.2f, 0.2f),           // edges half way between pixels
        onSeed(10.0f, 1.0f / 3, 2.0f / 3),  // large squares, edges off the grid
        onSeed(0.2f, 0.5f, 0.25f),
        onSeed(47.3f, 1.1f, -3.9f),         // squares cut by the window's edges
        {0.2f, -1.0e6f, 3.0e5f},            // far away: the background alone
    };
    for (const ViewState& view : views) EXPECT_TRUE(samePixels(w, view));
}

TEST_F(WindowPicture, RandomViews)
{
    const World& w = grownColony();
    Random random(77);
    for (int i = 0; i < 12; ++i) {
        const float zoom = std::exp(uniform(random, std::log(0.01f), std::log(60.0f)));
        const ViewState view = onSeed(zoom, uniform(random, -300.0f, 300.0f), uniform(random, -200.0f, 200.0f));
        EXPECT_TRUE(samePixels(w, view));
    }
}

// Colour values on both sides of every k + 0.5 boundary of the 8-bit
// conversion: the full 201 x 201 block at one pixel a square, its states
// set next to those boundaries.
TEST_F(WindowPicture, ColoursNearRoundingBoundaries)
{
    World w = testkit::fullColony();
    std::vector<Cell> cells = w.colony();
    int k = 0;
    for (Cell& cell : cells)
        for (int channel = 0; channel < 3; ++channel, ++k) {
            const float boundary = (static_cast<float>(k % 255) + 0.5f) / 255.0f;
            const int step = k / 255 % 9 - 4;  // -4 to 4 float steps from the boundary
            float value = boundary;
            for (int s = 0; s < std::abs(step); ++s) value = std::nextafter(value, step < 0 ? 0.0f : 1.0f);
            cell.state[static_cast<std::size_t>(channel)] = value;
        }
    cells[0].state = {0.0f, 1.0f, 0.9f, 0.0f, 0.0f, 0.0f};
    replaceColony(w, cells);
    EXPECT_TRUE(samePixels(w, ViewState{}));
    EXPECT_TRUE(samePixels(w, onSeed(4.0f)));
}

// A lone seed cell, and a framing made by fitView: both draw the same in the
// window, and the fitted squares are whole pixels there too.
TEST_F(WindowPicture, SeedCellAndFittedView)
{
    EXPECT_TRUE(samePixels(testkit::startedWorld(2024), ViewState{}));
    const World& w = grownColony();
    const Fit fit = fitView(w.colony(), VIEW_WIDTH, VIEW_HEIGHT);
    EXPECT_TRUE(samePixels(w, fit.view));
}

}  // namespace
}  // namespace fennowort

// The window program end to end: the real fennowort on an Xvfb server, driven
// through XTest, its title, pixels and output read back.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "fennowort/tick.h"
#include "testkit/xsession.h"
#include "viewstate/viewstate.h"

namespace fennowort {
namespace {

using namespace std::chrono_literals;
using harness::Image;
using harness::Rgb;

// Generous: the machine may be busy.
constexpr auto STARTUP = 60s;
constexpr auto FRAME = 30s;

// glClearColor(0.9, 0.9, 1.0) in 8 bits per channel, allowing either rounding of 229.5.
bool isBackground(Rgb p) { return (p.r == 229 || p.r == 230) && (p.g == 229 || p.g == 230) && p.b == 255; }

int foregroundCount(const Image& image)
{
    return static_cast<int>(std::count_if(image.pixels.begin(), image.pixels.end(), [](Rgb p) { return !isBackground(p); }));
}

// The view rectangle [left, right) x [top, bottom) that covers the squares a
// colony can reach: at most 100 squares from the seed in x and in y.
struct Rect {
    double left, top, right, bottom;
    bool contains(int x, int y) const { return x + 0.5 > left && x + 0.5 < right && y + 0.5 > top && y + 0.5 < bottom; }
};
Rect reachable(const ViewState& view)
{
    const ViewPoint topLeft = viewPointOf(view, CELL_PIXELS * (SEED_X - 100.0), CELL_PIXELS * (SEED_Y - 100.0));
    const ViewPoint bottomRight = viewPointOf(view, CELL_PIXELS * (SEED_X + 101.0), CELL_PIXELS * (SEED_Y + 101.0));
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// Where the seed square's top-left corner is drawn.
std::pair<int, int> seedPixel(const ViewState& view)
{
    const ViewPoint p = viewPointOf(view, CELL_PIXELS * SEED_X, CELL_PIXELS * SEED_Y);
    return {static_cast<int>(p.x + 0.5), static_cast<int>(p.y + 0.5)};
}

// Every foreground pixel lies where a cell of the colony can be drawn.
::testing::AssertionResult onlyReachableSquaresDrawn(const Image& image, const ViewState& view)
{
    const Rect rect = reachable(view);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!isBackground(image.at(x, y)) && !rect.contains(x, y))
                return ::testing::AssertionFailure() << "foreground at (" << x << ", " << y << ") outside ["
                                                     << rect.left << ", " << rect.right << ") x [" << rect.top << ", "
                                                     << rect.bottom << ")";
    return ::testing::AssertionSuccess();
}

// A float colour channel as GL stores it in 8 bits: clamped to [0, 1], times
// 255 in float, rounded half to even.
uint8_t glByte(float c)
{
    const float clamped = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return static_cast<uint8_t>(std::nearbyint(clamped * 255.0f));
}

Rgb colourOf(const Cell& cell) { return {glByte(cell.state[0]), glByte(cell.state[1]), glByte(cell.state[2])}; }

// In a sanitizer build the window program keeps every check but the leak
// check at exit: the GL driver leaves its own allocations behind, from a
// library already unloaded, so the report would be about nothing of ours and
// would turn Esc's exit status 0 into a failure.
std::string windowProgramAsanOptions()
{
    const char* given = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (given != nullptr && *given != '\0' ? std::string(given) + ":" : "") +
           "detect_leaks=0";
}

class WindowProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<harness::Xvfb>();
        client = std::make_unique<harness::XClient>(server->display());
        harness::Process::Options options;
        options.argv = command();
        options.env = {"DISPLAY=" + server->display(), windowProgramAsanOptions()};
        options.captureStdout = true;
        launchedAt = std::time(nullptr);
        launchedSteady = std::chrono::steady_clock::now();
        program = std::make_unique<harness::Process>(options);
        ASSERT_TRUE(client->waitForWindow(STARTUP)) << "no window appeared";
    }

    // The window program alone: its genome depends on the clock's seed.
    virtual std::vector<std::string> command() const { return {FENNOWORT_BINARY}; }

    void TearDown() override
    {
        program.reset();
        client.reset();
        server.reset();
    }

    // Polls `done`, reading the program's output on the way so that its pipe
    // never fills.
    bool poll(const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        return harness::waitUntil(
            [&] {
                program->out();
                return done() || program->waitExit(0ms);
            },
            timeout) &&
               !program->exited();
    }

    // Waits for a frame that passes `wanted`; returns the last frame read.
    Image frameWhere(const std::function<bool(const Image&)>& wanted, std::chrono::milliseconds timeout)
    {
        Image image;
        poll(
            [&] {
                image = client->capture();
                return wanted(image);
            },
            timeout);
        return image;
    }

    // A drawn frame (the window holds anything before the first one) with at
    // least 20 foreground pixels.
    Image grownFrame()
    {
        return frameWhere([](const Image& i) { return isBackground(i.at(0, 0)) && foregroundCount(i) >= 20; }, FRAME);
    }

    int lines(const std::string& text)
    {
        const std::string& out = program->out();
        int count = 0;
        for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
        return count;
    }

    std::unique_ptr<harness::Xvfb> server;
    std::unique_ptr<harness::XClient> client;
    std::unique_ptr<harness::Process> program;
    std::time_t launchedAt = 0;
    std::chrono::steady_clock::time_point launchedSteady;
};

int fpsOf(const std::string& title)
{
    std::smatch match;
    static const std::regex fps("FPS: (-?[0-9]+)");
    return std::regex_match(title, match, fps) ? std::stoi(match[1]) : -1;
}

// The window program on a run that has grown: fennowort-sim --view on seed
// 1129 after 100 headless ticks, thousands of cells and no genome search. A
// run that has placed a child never restarts, and its cells never leave.
class WindowOnAGrownRun : public WindowProgram {
protected:
    std::vector<std::string> command() const override
    {
        return {FENNOWORT_RUNNER, "--seed", "1129", "--ticks", "100", "--view"};
    }
};

TEST_F(WindowProgram, TitleShowsTheTickRateAndMinusSlowsIt)
{
    ASSERT_FALSE(client->titles().empty());
    EXPECT_EQ(client->titles().front(), "FENNOWORT LOL");
    // The client may see the first title twice: once when it finds the
    // window and once as the property event of its setting arrives.
    const auto firstOther = [&] {
        const auto& titles = client->titles();
        return std::find_if(titles.begin(), titles.end(), [](const std::string& t) { return t != "FENNOWORT LOL"; });
    };
    ASSERT_TRUE(poll([&] { return firstOther() != client->titles().end(); }, STARTUP)) << "the title never changed";
    const std::string first = *firstOther();
    EXPECT_GT(fpsOf(first), 0) << first;

    // Nine steps down: every tick waits (1 + 9) * 5 = 50 ms. The key after
    // them shows when all nine have been handled.
    for (int i = 0; i < 9; ++i) client->key(XK_minus);
    client->key(XK_a);
    ASSERT_TRUE(poll([&] { return lines("Unknown key pressed: 97\n") == 1; }, FRAME));
    // The next title may still count ticks from before; the one after it
    // counts slow ticks only.
    const std::size_t seen = client->titles().size();
    ASSERT_TRUE(poll([&] { return client->titles().size() >= seen + 2; }, FRAME));
    const std::string slow = client->titles()[seen + 1];
    EXPECT_GT(fpsOf(slow), 0) << slow;
    EXPECT_LE(fpsOf(slow), 20) << slow;
}

TEST_F(WindowOnAGrownRun, DrawsTheColonyThroughTheViewTransformAndTheMouseMovesIt)
{
    const ViewState start;
    const auto [seedX, seedY] = seedPixel(start);
    ASSERT_EQ(seedX, 1080);
    ASSERT_EQ(seedY, 600);
    // Until the first frame the window may hold anything; wait for one.
    Image image = frameWhere([&](const Image& i) { return isBackground(i.at(0, 0)); }, FRAME);
    ASSERT_EQ(image.width, VIEW_WIDTH);
    ASSERT_EQ(image.height, VIEW_HEIGHT);
    EXPECT_FALSE(isBackground(image.at(seedX, seedY))) << "no seed cell at (1080, 600)";
    for (const auto& [x, y] : {std::pair{0, 0}, {VIEW_WIDTH - 1, 0}, {0, VIEW_HEIGHT - 1}, {900, 500}})
        EXPECT_TRUE(isBackground(image.at(x, y))) << x << ", " << y << ": " << image.at(x, y);

    const Image before = grownFrame();
    ASSERT_GE(foregroundCount(before), 20) << "no frame of the grown run was drawn";
    EXPECT_TRUE(onlyReachableSquaresDrawn(before, start));
    EXPECT_FALSE(isBackground(before.at(seedX, seedY)));

    // Right drag by (-450, -250): the pan grows by (-900, -500) and the
    // picture moves by 2 * 0.2 px per pixel, (-180, -100); the seed square
    // comes to the view centre.
    client->drag(3, 1500, 800, 1050, 550, 5);
    ViewState panned = start;
    panned.panX = -900;
    panned.panY = -500;
    const int shiftX = -180, shiftY = -100;
    // Cells never leave a growing run, so each square drawn before is drawn,
    // moved, afterwards.
    const auto holdsMoved = [&](const Image& after) {
        for (int y = 0; y < before.height; ++y)
            for (int x = 0; x < before.width; ++x)
                if (!isBackground(before.at(x, y)) && isBackground(after.at(x + shiftX, y + shiftY))) return false;
        return true;
    };
    const Image moved = frameWhere(holdsMoved, FRAME);
    EXPECT_TRUE(holdsMoved(moved)) << "the picture did not move by (-180, -100)";
    EXPECT_TRUE(onlyReachableSquaresDrawn(moved, panned));
    EXPECT_EQ(seedPixel(panned), (std::pair{900, 500}));

    // Middle drag 400 px upwards: zoom 0.2 + 400 * 0.002 = 1, squares 5 px
    // wide, the seed square at (900, 500) to (905, 505).
    client->drag(2, 700, 900, 700, 500, 4);
    ViewState zoomed = panned;
    zoomed.zoom = 1.0f;
    const auto squareColour = [](const Image& i, int left, int top, Rgb& colour) {
        colour = i.at(left, top);
        for (int y = top; y < top + CELL_PIXELS; ++y)
            for (int x = left; x < left + CELL_PIXELS; ++x)
                if (!(i.at(x, y) == colour)) return false;
        return true;
    };
    // Each square one flat colour on the 5 px grid through (900, 500), and
    // every square drawn before drawn again, larger.
    const auto onGrid = [&](const Image& after) {
        Rgb colour;
        for (int top = 0; top + CELL_PIXELS <= after.height; top += CELL_PIXELS)
            for (int left = 0; left + CELL_PIXELS <= after.width; left += CELL_PIXELS)
                if (!squareColour(after, left, top, colour)) return false;
        for (int y = 0; y < moved.height; ++y)
            for (int x = 0; x < moved.width; ++x) {
                if (isBackground(moved.at(x, y))) continue;
                const int left = 900 + (x - 900) * CELL_PIXELS, top = 500 + (y - 500) * CELL_PIXELS;
                if (left < 0 || top < 0 || left + CELL_PIXELS > after.width || top + CELL_PIXELS > after.height)
                    continue;
                if (isBackground(after.at(left, top))) return false;
            }
        return !isBackground(after.at(900, 500));
    };
    const Image large = frameWhere(onGrid, FRAME);
    EXPECT_TRUE(onGrid(large)) << "the squares are not 5 px on the grid of the transform";
    EXPECT_TRUE(onlyReachableSquaresDrawn(large, zoomed));
    EXPECT_GT(foregroundCount(large), 20 * CELL_PIXELS * CELL_PIXELS);
}

// The window opens at (30, 30), and the seed cell shows the colour of a run
// seeded from the clock at launch: the colour of the first cell after some
// tick of a run started with one of the seconds the launch spanned. Ticks
// last at least 5 ms, which bounds how many can have run.
TEST_F(WindowProgram, OpensAtItsPlaceAndSeedsFromTheClock)
{
    EXPECT_EQ(client->position(), (std::pair{30, 30}));

    const Image frame = frameWhere([&](const Image& i) { return isBackground(i.at(0, 0)); }, FRAME);
    const auto elapsed = std::chrono::steady_clock::now() - launchedSteady;
    const std::time_t capturedAt = std::time(nullptr);
    const Rgb seen = frame.at(1080, 600);
    ASSERT_FALSE(isBackground(seen));
    const auto maxTicks = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 5 + 1;

    std::vector<std::string> tried;
    bool found = false;
    for (std::time_t second = launchedAt; second <= capturedAt && !found; ++second) {
        World w;
        startUp(w, static_cast<uint32_t>(second));
        for (int64_t t = 0; t <= maxTicks && !found; ++t) {
            if (t > 0) tick(w);
            found = colourOf(w.colony()[0]) == seen;
        }
        tried.push_back(std::to_string(second));
    }
    EXPECT_TRUE(found) << "the seed cell's " << seen << " is not the colour of a run seeded with any of the clock's "
                       << "seconds " << ::testing::PrintToString(tried) << " within " << maxTicks << " ticks";
}

// The window names itself to the desktop: the class that the desktop entry's
// StartupWMClass gives, this process's id, and the packaged icons.
TEST_F(WindowProgram, NamesItselfToTheDesktop)
{
    // Set right after the window was made (GLUT maps it first; a desktop
    // follows the change, and the test waits for it as little), the icons
    // last.
    poll([&] { return !client->iconSizes().empty(); }, FRAME);
    EXPECT_EQ(client->wmClass(), (std::pair<std::string, std::string>{"fennowort", "Fennowort"}));
    EXPECT_EQ(client->wmPid(), static_cast<long>(program->pid()));
    const std::vector<std::pair<long, long>> sizes{{16, 16}, {22, 22}, {24, 24}, {32, 32},
                                                   {48, 48}, {64, 64}, {128, 128}};
    EXPECT_EQ(client->iconSizes(), sizes);

    std::ifstream entry(DESKTOP_ENTRY);
    std::string line, startupClass;
    while (std::getline(entry, line)) {
        if (line.starts_with("StartupWMClass=")) startupClass = line.substr(std::string("StartupWMClass=").size());
    }
    EXPECT_EQ(startupClass, client->wmClass().second) << DESKTOP_ENTRY;
}

// The viewport is never set: after the window grows by 200 rows the picture
// keeps its size, anchored at the lower-left corner, so every square moves
// down by 200 pixels, and the new rows at the top show the clear colour.
TEST_F(WindowOnAGrownRun, KeepsThePictureAnchoredAtTheLowerLeftWhenResized)
{
    const Image before = grownFrame();
    ASSERT_GE(foregroundCount(before), 20) << "no frame of the grown run was drawn";
    constexpr int GROWTH_ROWS = 200;
    ASSERT_TRUE(client->resize(VIEW_WIDTH, VIEW_HEIGHT + GROWTH_ROWS, FRAME)) << "the window was not resized";

    // Cells never leave a growing run, so each square drawn before is drawn,
    // moved down, afterwards.
    const auto anchored = [&](const Image& after) {
        if (after.height != VIEW_HEIGHT + GROWTH_ROWS) return false;
        for (int y = 0; y < GROWTH_ROWS; ++y)
            for (int x = 0; x < after.width; ++x)
                if (!isBackground(after.at(x, y))) return false;
        for (int y = 0; y < before.height; ++y)
            for (int x = 0; x < before.width; ++x)
                if (!isBackground(before.at(x, y)) && isBackground(after.at(x, y + GROWTH_ROWS))) return false;
        return true;
    };
    const Image after = frameWhere(anchored, FRAME);
    EXPECT_TRUE(anchored(after)) << "the picture did not stay 1800 x 1000 at the lower-left corner";
    EXPECT_FALSE(isBackground(after.at(1080, 600 + GROWTH_ROWS))) << "no seed cell 200 pixels further down";
}

TEST_F(WindowProgram, KeysPrintRestartAndQuit)
{
    client->key(XK_a);
    client->key(XK_R);
    ASSERT_TRUE(poll([&] { return program->out().find("Unknown key pressed: 82\n") != std::string::npos; }, FRAME));
    EXPECT_EQ(lines("Unknown key pressed: 97\n"), 1);

    // Once the colony grows the stall check is done with this run: every
    // restart line after that comes from the key.
    const Image grown = frameWhere([](const Image& i) { return foregroundCount(i) >= 2; }, STARTUP);
    ASSERT_GE(foregroundCount(grown), 2) << "the colony did not grow";
    const int restarts = lines("Restarting simulation\n");
    client->key(XK_r);
    ASSERT_TRUE(poll([&] { return lines("Restarting simulation\n") > restarts; }, FRAME)) << "r did not restart";

    // Esc ends the program at once with status 0, also in the middle of a drag.
    client->moveTo(400, 400);
    client->button(3, true);
    client->moveTo(420, 410);
    client->key(XK_Escape);
    ASSERT_TRUE(program->waitExit(FRAME)) << "Esc did not end the program";
    ASSERT_TRUE(WIFEXITED(program->status()));
    EXPECT_EQ(WEXITSTATUS(program->status()), 0);
}

TEST(WindowProgramWithoutStandardStreams, KeepsItsConsoleLinesOffTheDisplayConnection)
{
    // Started without standard output, the display connection would take its
    // number and the console lines would go down it: the program then stops
    // answering. Each case: the descriptors closed at start.
    const std::vector<std::vector<int>> cases = {{STDOUT_FILENO}, {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}};
    for (const std::vector<int>& closed : cases) {
        SCOPED_TRACE(::testing::Message() << closed.size() << " descriptors closed");
        harness::Xvfb server;
        harness::XClient client(server.display());
        harness::Process::Options options;
        options.argv = {FENNOWORT_BINARY};
        options.env = {"DISPLAY=" + server.display(), windowProgramAsanOptions()};
        options.closeFds = closed;
        harness::Process program(options);
        ASSERT_TRUE(client.waitForWindow(STARTUP)) << "no window appeared";
        for (const unsigned long key : {XK_a, XK_r, XK_e, XK_b}) client.key(key);
        // Two seconds for the server to take what it was sent.
        EXPECT_FALSE(program.waitExit(2s)) << "the program ended after its console lines";
        client.key(XK_Escape);
        ASSERT_TRUE(program.waitExit(FRAME)) << "Esc did not end the program";
        ASSERT_TRUE(WIFEXITED(program.status()));
        EXPECT_EQ(WEXITSTATUS(program.status()), 0);
    }
}

TEST(WindowProgramWithoutDisplay, EndsWithGlutsMessage)
{
    harness::Process::Options options;
    options.argv = {FENNOWORT_BINARY};
    options.env = {"DISPLAY="};
    options.captureStdout = true;
    options.captureStderr = true;
    harness::Process program(options);
    ASSERT_TRUE(program.waitExit(FRAME));
    EXPECT_TRUE(WIFEXITED(program.status()));
    EXPECT_NE(WEXITSTATUS(program.status()), 0);
    EXPECT_NE(program.err().find("failed to open display"), std::string::npos) << program.err();
    EXPECT_EQ(program.out(), "");
}

}  // namespace
}  // namespace fennowort

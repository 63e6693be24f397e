// fennowort-sim --view end to end: the runner on its own Xvfb server opens the
// window program's window on the state of a seeded run. What the window shows
// is pinned against the same run computed here, drawn by the picture renderer
// (which gives the window's pixels to the byte): the first frames are of that
// run's states, not of any other seed's.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fennowort/tick.h"
#include "picture/picture.h"
#include "testkit/scenarios.h"
#include "testkit/xsession.h"

namespace fennowort {
namespace {

using namespace std::chrono_literals;

constexpr auto STARTUP = 60s;
constexpr auto FRAME = 30s;

// FNV-1a over a picture's bytes.
uint64_t hashOf(const uint8_t* data, std::size_t size)
{
    uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

uint64_t hashOf(const harness::Image& image)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(image.pixels.size() * 3);
    for (const harness::Rgb p : image.pixels) bytes.insert(bytes.end(), {p.r, p.g, p.b});
    return hashOf(bytes.data(), bytes.size());
}

// The pictures of seed `seed`'s run after `from` ticks and the `count` ticks
// that follow, at the start-up view.
std::set<uint64_t> picturesOfRun(uint32_t seed, int from, int count)
{
    World w = testkit::startedWorld(seed);
    for (int i = 0; i < from; ++i) tick(w);
    std::set<uint64_t> hashes;
    Picture picture;
    for (int i = 0; i <= count; ++i) {
        renderColonyInto(picture, w.colony(), ViewState{}, VIEW_WIDTH, VIEW_HEIGHT);
        hashes.insert(hashOf(picture.rgb.data(), picture.rgb.size()));
        tick(w);
    }
    return hashes;
}

std::string asanOptions()
{
    const char* given = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (given != nullptr && *given != '\0' ? std::string(given) + ":" : "") +
           "detect_leaks=0";
}

struct Case {
    uint32_t seed;
    int ticks;
};

class RunnerView : public ::testing::TestWithParam<Case> {};

TEST_P(RunnerView, OpensTheWindowOnTheSeededRun)
{
    const Case c = GetParam();
    harness::Xvfb server;
    harness::XClient client(server.display());
    harness::Process::Options options;
    options.argv = {FENNOWORT_RUNNER, "--seed", std::to_string(c.seed), "--ticks", std::to_string(c.ticks), "--view"};
    options.env = {"DISPLAY=" + server.display(), asanOptions()};
    options.captureStdout = true;
    harness::Process program(options);
    ASSERT_TRUE(client.waitForWindow(STARTUP)) << "no window appeared";
    ASSERT_FALSE(client.titles().empty());
    EXPECT_EQ(client.titles().front(), "FENNOWORT LOL");

    // At 5 ms a tick or more, the first frames seen are within a few hundred
    // ticks of the state the headless run left.
    const std::set<uint64_t> expected = picturesOfRun(c.seed, c.ticks, 600);
    bool seen = false;
    harness::waitUntil(
        [&] {
            program.out();
            seen = expected.count(hashOf(client.capture())) != 0;
            return seen || program.waitExit(0ms);
        },
        FRAME);
    EXPECT_TRUE(seen) << "no frame of seed " << c.seed << "'s run after tick " << c.ticks << " was shown";

    // The window program's keys and messages.
    client.key(XK_x);
    EXPECT_TRUE(harness::waitUntil([&] { return program.out().find("Unknown key pressed: 120\n") != std::string::npos; },
                                   FRAME))
        << program.out();
    EXPECT_TRUE(harness::waitUntil([&] { return client.titles().size() >= 2; }, STARTUP)) << "the title never changed";
    EXPECT_EQ(client.titles()[1].rfind("FPS: ", 0), 0u) << client.titles()[1];
    client.key(XK_Escape);
    ASSERT_TRUE(program.waitExit(FRAME)) << "Esc did not end the program";
    EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RunnerView,
                         ::testing::Values(Case{2024, 0},    // the seed cell alone, the colour --dump gives
                                           Case{1129, 300}),  // a grown colony, where --dump puts it
                         [](const auto& info) {
                             return "seed" + std::to_string(info.param.seed) + "ticks" + std::to_string(info.param.ticks);
                         });

}  // namespace
}  // namespace fennowort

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

// The pictures of seed `seed`'s run from tick `from` on, at the start-up
// view, computed as far as they are asked for.
class RunPictures {
public:
    RunPictures(uint32_t seed, int from) : world_(testkit::startedWorld(seed))
    {
        for (int i = 0; i < from; ++i) tick(world_);
    }

    /// Whether `hash` is the picture of one of the first `ticks` + 1 states.
    bool shows(uint64_t hash, int64_t ticks)
    {
        for (; done_ <= ticks && hashes_.count(hash) == 0; ++done_) {
            renderColonyInto(picture_, world_.colony(), ViewState{}, VIEW_WIDTH, VIEW_HEIGHT);
            hashes_.insert(hashOf(picture_.rgb.data(), picture_.rgb.size()));
            tick(world_);
        }
        return hashes_.count(hash) != 0;
    }

private:
    World world_;
    std::set<uint64_t> hashes_;
    Picture picture_;
    int64_t done_ = 0;
};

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
    const auto started = std::chrono::steady_clock::now();
    harness::Process program(options);
    ASSERT_TRUE(client.waitForWindow(STARTUP)) << "no window appeared";
    ASSERT_FALSE(client.titles().empty());
    EXPECT_EQ(client.titles().front(), "FENNOWORT LOL");
    // The window program's window, named to the desktop by this process
    // right after it was made (GLUT maps it first; a desktop follows the
    // change, and the test waits for it as little).
    harness::waitUntil([&] { return client.wmPid() != -1; }, STARTUP);
    EXPECT_EQ(client.wmClass().second, "Fennowort");
    EXPECT_EQ(client.wmPid(), static_cast<long>(program.pid()));

    // At the start-up pace every tick of the window lasts 5 ms or more, so a
    // frame captured t ms after the program started is of one of the first
    // t / 5 ticks after the headless ones, however slow the machine is.
    RunPictures run(c.seed, c.ticks);
    bool seen = false;
    harness::waitUntil(
        [&] {
            program.out();
            const uint64_t captured = hashOf(client.capture());
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            seen = run.shows(captured, elapsed.count() / 5 + 1);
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

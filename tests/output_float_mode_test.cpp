// What the runner and the module print and draw, in whatever float mode the
// host computes: the dump's text, the picture's bytes and the colour count of
// the default mode. Also built with picture.cpp compiled with -ffast-math,
// where only the colour bytes are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "picture/picture.h"
#include "testkit/host_mode.h"

#ifndef FENNOWORT_FAST_MATH_PICTURE
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fennowort/state.h"
#include "fennowort/tick.h"
#include "fennowort/world.h"
#include "film/recording.h"
#include "testkit/scenarios.h"
#endif

namespace fennowort {
namespace {

// The floats from 0 to 1 that colourByte is checked on: a sweep, and the
// ones nearest every value whose product with 255 ends in one half.
std::vector<float> colourValues()
{
    std::vector<float> values;
    for (uint32_t bits = 0; bits <= std::bit_cast<uint32_t>(1.0f); bits += 4099) values.push_back(std::bit_cast<float>(bits));
    for (int k = 0; k < 255; ++k) {
        float c = static_cast<float>((k + 0.5) / 255.0);
        for (int step = 0; step < 4; ++step) c = std::nextafter(c, 0.0f);
        for (int step = 0; step < 8; ++step, c = std::nextafter(c, 1.0f)) values.push_back(c);
    }
    for (float c : {-0.0f, -1e-30f, 1e-40f, std::nextafter(1.0f, 0.0f), 1.0f, 2.0f, INFINITY, NAN, -NAN})
        values.push_back(c);
    return values;
}

// The byte as the GL's conversion gives it, computed in the default mode:
// c clamped, times 255 in float, rounded half to even.
uint8_t defaultModeByte(float c)
{
    const testkit::HostMode plain(0, FE_TONEAREST);
#if FENNOWORT_TEST_MXCSR
    _mm_setcsr(0x1F80);
#endif
    if (!(c > 0.0f)) return 0;
    return static_cast<uint8_t>(std::nearbyint(std::min(c, 1.0f) * 255.0f));
}

TEST(OutputFloatMode, ColourBytesAreTheDefaultModesInEveryMode)
{
    const std::vector<float> values = colourValues();
    std::vector<uint8_t> expected;
    for (const float c : values) expected.push_back(defaultModeByte(c));
    EXPECT_EQ(colourByte(0.9f), 230);
    EXPECT_EQ(colourByte(0.5f), 128);
    for (const testkit::HostModeCase& mode : testkit::HOST_MODES) {
        const testkit::HostMode host(mode.bits, mode.rounding);
        size_t wrong = 0;
        for (size_t i = 0; i < values.size(); ++i) wrong += colourByte(values[i]) != expected[i];
        EXPECT_EQ(wrong, 0u) << mode.name << ", of " << values.size();
    }
    size_t wrong = 0;
    for (size_t i = 0; i < values.size(); ++i) wrong += colourByte(values[i]) != expected[i];
    EXPECT_EQ(wrong, 0u) << "this host's own mode, of " << values.size();
}

// A cell's drawn colour and the colony's colour count take the three values
// side by side: they give colourByte's bytes for every value above, in every
// mode, each value in each of the three places, and leave the host's
// exception flags as they found them.
TEST(OutputFloatMode, DrawnColoursAreTheColourBytesInEveryMode)
{
    const std::vector<float> values = colourValues();
    const size_t n = values.size();
    std::vector<Cell> colony;
    std::vector<uint32_t> expected;
    for (size_t i = 0; i < n; ++i) {
        Cell cell;
        // state[3], loaded beside the three, is a NaN for every other cell.
        cell.state = {values[i], values[(i + 7) % n], values[(i + 13) % n], i % 2 ? NAN : 0.5f, 0.0f, 0.0f};
        colony.push_back(cell);
        expected.push_back(uint32_t{defaultModeByte(cell.state[0])} << 16 | uint32_t{defaultModeByte(cell.state[1])} << 8 |
                           defaultModeByte(cell.state[2]));
    }
    std::vector<uint32_t> distinct = expected;
    std::sort(distinct.begin(), distinct.end());
    const auto colours = static_cast<uint32_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
    auto check = [&](const char* name) {
        size_t wrong = 0;
        for (size_t i = 0; i < n; ++i) wrong += drawnColour(colony[i]) != expected[i];
        EXPECT_EQ(wrong, 0u) << name << ", of " << n;
        EXPECT_EQ(countDrawnColours(colony), colours) << name;
    };
    for (const testkit::HostModeCase& mode : testkit::HOST_MODES) {
        const testkit::HostMode host(mode.bits, mode.rounding);
        check(mode.name);
    }
#if FENNOWORT_TEST_MXCSR
    const unsigned int before = _mm_getcsr();
    check("this host's own mode");
    EXPECT_EQ(_mm_getcsr(), before);
#else
    check("this host's own mode");
#endif
}

#ifndef FENNOWORT_FAST_MATH_PICTURE
std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Seed 88 holds a subnormal state value from tick 1059 on, which
// denormals-are-zero would print as 0.
TEST(OutputFloatMode, DumpPictureAndColourCountAreTheDefaultModes)
{
    World w = testkit::startedWorld(88);
    for (int i = 0; i < 1060; ++i) tick(w);
    const std::filesystem::path folder = testing::TempDir();
    const auto outputs = [&](const char* name) {
        PictureSettings settings;
        settings.framing = Framing{true, std::nullopt, 640, 480};
        settings.file = (folder / (std::string(name) + ".png")).string();
        EXPECT_EQ(PictureWriter(settings).write(w, 0), std::nullopt);
        const std::filesystem::path fitted = settings.file;
        settings.framing = Framing{};
        settings.file = (folder / (std::string(name) + "-view.png")).string();
        EXPECT_EQ(PictureWriter(settings).write(w, 0), std::nullopt);
        return std::tuple(dumpText(w), fileBytes(fitted) + fileBytes(settings.file), countDrawnColours(w.colony()));
    };
    const auto [dump, png, colours] = outputs("default");
    for (const testkit::HostModeCase& mode : testkit::HOST_MODES) {
        const testkit::HostMode host(mode.bits, mode.rounding);
        const auto [hostDump, hostPng, hostColours] = outputs("host");
        EXPECT_TRUE(hostDump == dump) << mode.name;
        EXPECT_TRUE(hostPng == png) << mode.name;
        EXPECT_EQ(hostColours, colours) << mode.name;
    }
}
#endif

}  // namespace
}  // namespace fennowort

// fennowort-sim --film end to end: the videos that ffmpeg made of a run,
// probed by ffprobe and decoded frame by frame by ffmpeg, against the frames
// of the same run drawn here.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fennowort/tick.h"
#include "film/video.h"
#include "picture/picture.h"
#include "picture/yuv.h"
#include "testkit/scenarios.h"

namespace fennowort {
namespace {

// The standard output of a shell command, and its exit status.
std::string output(const std::string& command, int* status = nullptr)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[1 << 16];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    const int ended = pclose(pipe);
    if (status != nullptr) *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    return text;
}

std::string scratch(const std::string& name)
{
    // Unique to this process: other builds' tests may run at the same time.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fennowort-film-test-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

// The frames of a --fit film of `ticks` ticks of seed 1129 at every `every`,
// drawn here: the run ticked in this process, every frame framed on the final
// colony.
std::vector<Picture> expectedFrames(uint64_t ticks, uint64_t every, int width, int height, ViewState& view)
{
    World w = testkit::startedWorld(1129);
    std::vector<std::vector<Cell>> colonies = {w.colony()};
    for (uint64_t done = 1; done <= ticks; ++done) {
        tick(w);
        if (done % every == 0 || done == ticks) colonies.push_back(w.colony());
    }
    view = fitView(w.colony(), width, height).view;
    std::vector<Picture> frames;
    for (const std::vector<Cell>& colony : colonies) frames.push_back(renderColony(colony, view, width, height));
    return frames;
}

// The mean of |a - b| over every byte of two pictures of one size.
double meanDifference(const uint8_t* a, const Picture& b)
{
    double sum = 0;
    for (size_t i = 0; i < b.rgb.size(); ++i) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b.rgb[i]));
    return sum / static_cast<double>(b.rgb.size());
}

bool isBackground(const uint8_t* rgb, int tolerance)
{
    const int background[3] = {230, 230, 255};
    for (int c = 0; c < 3; ++c)
        if (std::abs(rgb[c] - background[c]) > tolerance) return false;
    return true;
}

TEST(RgbToYuv420, GivesTheBt709LimitedRangeValuesOfWholeAndEdgeBlocks)
{
    struct Case {
        uint8_t r, g, b;
        uint8_t y, u, v;
    };
    // BT.709 in the limited range: black and white at 16 and 235, greys with
    // no colour, the primaries where the standard puts them.
    const Case cases[] = {
        {0, 0, 0, 16, 128, 128},       {255, 255, 255, 235, 128, 128}, {128, 128, 128, 126, 128, 128},
        {255, 0, 0, 63, 102, 240},     {0, 255, 0, 173, 42, 26},       {0, 0, 255, 32, 240, 118},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        // 3 x 3 pixels of one colour: one whole 2 x 2 block and the edge
        // blocks of 2, 2 and 1 pixels.
        std::vector<uint8_t> rgb;
        for (int i = 0; i < 9; ++i) rgb.insert(rgb.end(), {c.r, c.g, c.b});
        std::vector<uint8_t> yuv;
        rgbToYuv420(rgb.data(), 3, 3, yuv);
        ASSERT_EQ(yuv.size(), 9u + 2 * 4u);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(yuv[i], c.y) << i;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(yuv[9 + i], c.u) << i;
            EXPECT_EQ(yuv[13 + i], c.v) << i;
        }
    }
    // A block's chroma is that of its mean colour: red and blue halves.
    std::vector<uint8_t> rgb = {255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255};
    std::vector<uint8_t> yuv;
    rgbToYuv420(rgb.data(), 2, 2, yuv);
    EXPECT_EQ(yuv[4], (102 + 240 + 1) / 2);
    EXPECT_EQ(yuv[5], (240 + 118 + 1) / 2);
}

TEST(Film, EveryContainerHoldsTheRunsFramesThroughOneFraming)
{
    struct Case {
        const char* extension;
        const char* codec;
        uint64_t ticks;
        uint64_t every;
        double tolerance;  // mean difference of a byte allowed to the lossy codecs
    };
    const Case cases[] = {
        {"mp4", "h264", 25, 10, 5.0},  // 0, 10, 20 and the last, 25
        {"webm", "vp9", 20, 10, 4.0},  // 0, 10, 20
        {"gif", "gif", 7, 3, 4.0},     // 0, 3, 6, 7
    };
    const int width = 320, height = 240;
    const std::string folder = scratch("containers");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::string film = folder + "/film." + c.extension;
        int status = -1;
        output(std::string(FENNOWORT_RUNNER) + " --seed 1129 --ticks " + std::to_string(c.ticks) + " --every " +
                   std::to_string(c.every) + " --fit --size 320x240 --film " + film + " >/dev/null",
               &status);
        ASSERT_EQ(status, 0);

        const uint64_t frameCount = c.ticks / c.every + 1 + (c.ticks % c.every != 0 ? 1 : 0);
        const std::string probed =
            output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                   "stream=codec_name,width,height,nb_read_frames -of csv=p=0 " + film);
        EXPECT_EQ(probed, std::string(c.codec) + ",320,240," + std::to_string(frameCount) + "\n");

        ViewState view;
        const std::vector<Picture> expected = expectedFrames(c.ticks, c.every, width, height, view);
        ASSERT_EQ(expected.size(), frameCount);
        const std::string decoded = output("ffmpeg -v error -i " + film + " -f rawvideo -pix_fmt rgb24 -");
        const size_t frameBytes = static_cast<size_t>(width) * height * 3;
        ASSERT_EQ(decoded.size(), frameBytes * frameCount);
        const auto frame = [&](size_t i) { return reinterpret_cast<const uint8_t*>(decoded.data()) + i * frameBytes; };
        for (size_t i = 0; i < frameCount; ++i)
            EXPECT_LT(meanDifference(frame(i), expected[i]), c.tolerance) << "frame " << i;

        // The first frame is the seed alone, where the final framing puts the
        // seed's square; in the last frame that place is inside the colony.
        int seedPixels = 0, left = width, right = -1, top = height, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t at = (static_cast<size_t>(y) * width + x) * 3;
                if (isBackground(expected[0].rgb.data() + at, 0)) continue;
                ++seedPixels;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
                EXPECT_FALSE(isBackground(expected.back().rgb.data() + at, 0)) << "(" << x << ", " << y << ")";
                EXPECT_FALSE(isBackground(frame(frameCount - 1) + at, 10)) << "(" << x << ", " << y << ")";
            }
        const int square = static_cast<int>(view.zoom * CELL_PIXELS + 0.5f);
        EXPECT_EQ(seedPixels, square * square);
        EXPECT_EQ(right - left + 1, square);
        // Away from the seed's square (by more than the codecs' 2 x 2 colour
        // blocks) the first frame is background.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (x >= left - 2 && x <= right + 2 && y >= top - 2 && y <= bottom + 2) continue;
                EXPECT_TRUE(isBackground(frame(0) + (static_cast<size_t>(y) * width + x) * 3, 24))
                    << "(" << x << ", " << y << ")";
            }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace fennowort

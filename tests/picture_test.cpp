// The picture renderer without a window: the default view's picture of the
// seed cell, the framing made by fitView, and the PNG encoding read back.
// tests/window_picture_test.cpp compares the renderer with the window itself.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fennowort/tick.h"
#include "picture/picture.h"
#include "picture/png.h"
#include "testkit/scenarios.h"

namespace fennowort {
namespace {

using testkit::cellAt;

constexpr uint8_t BACKGROUND[3] = {230, 230, 255};

bool isColour(const Picture& picture, int x, int y, const uint8_t (&rgb)[3])
{
    return std::memcmp(picture.at(x, y), rgb, 3) == 0;
}

TEST(ColourByte, RoundsTheFloatProductHalfToEven)
{
    struct Case {
        float value;
        int byte;
    };
    const Case cases[] = {
        {0.0f, 0},      {1.0f, 255},         {-0.5f, 0},           {7.0f, 255},
        {0.9f, 230},    // 0.9f * 255 is 229.5 in float: to even
        {0.5f, 128},    // 127.5: to even
        {0.5f / 255, 0}, {1.5f / 255, 2},     {2.5f / 255, 2},      {0.2f, 51},
    };
    for (const Case& c : cases) EXPECT_EQ(colourByte(c.value), c.byte) << c.value;
}

// The plain conversion: nearbyint of the float product.
TEST(ColourByte, EqualsNearbyintOfTheProductAcrossTheRange)
{
    int wrong = 0;
    // Every 61st float from 0 to 1, and the neighbours of every k / 255 and
    // (k + 0.5) / 255, where rounding turns.
    auto check = [&](float c) {
        const auto plain = static_cast<uint8_t>(std::nearbyint(c * 255.0f));
        if (colourByte(c) != plain && ++wrong <= 3) ADD_FAILURE() << c;
    };
    for (uint32_t bits = 0; bits < std::bit_cast<uint32_t>(1.0f); bits += 61) check(std::bit_cast<float>(bits));
    for (int k = 0; k < 510; ++k) {
        const float turn = static_cast<float>(k) / 510.0f;
        float below = turn, above = turn;
        for (int step = 0; step < 4; ++step) {
            check(below), check(above);
            below = std::nextafter(below, 0.0f), above = std::nextafter(above, 1.0f);
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The plain count: sort the drawn colours and count the distinct ones.
TEST(CountDrawnColours, EqualsTheDistinctColoursOfASort)
{
    auto plainCount = [](const std::vector<Cell>& colony) {
        std::vector<uint32_t> colours;
        for (const Cell& cell : colony) colours.push_back(drawnColour(cell));
        std::sort(colours.begin(), colours.end());
        return static_cast<uint32_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
    };
    Random random(7);
    World grown = testkit::startedWorld(1129);
    for (int i = 0; i < 200; ++i) tick(grown);
    struct Case {
        const char* name;
        std::vector<Cell> colony;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one cell", {cellAt(0, 0, {0.2f, 0.4f, 0.6f})}},
        {"black and white", {cellAt(0, 0, {0, 0, 0}), cellAt(1, 0, {1, 1, 1}), cellAt(2, 0, {0, 0, 0})}},
        {"a colour per cell", testkit::randomColony(random, 500, 0, 0, 40)},
        {"grown", grown.colony()},
    };
    // Many cells in few colours: long runs of one colour in the set.
    std::vector<Cell> few;
    for (int i = 0; i < 3000; ++i) few.push_back(cellAt(i, 0, {static_cast<float>(i % 7) / 6.0f, 0.5f, 1.0f}));
    cases.push_back({"few colours", few});
    for (const Case& c : cases) EXPECT_EQ(countDrawnColours(c.colony), plainCount(c.colony)) << c.name;
}

TEST(RenderColony, SeedCellIsOnePixelAtTheDefaultView)
{
    World w = testkit::emptyWorld();
    addCell(w, cellAt(SEED_X, SEED_Y, {1.0f, 0.0f, 0.5f, 0.3f, 0.3f, 0.3f}));
    const Picture picture = renderColony(w.colony(), ViewState{}, VIEW_WIDTH, VIEW_HEIGHT);
    ASSERT_EQ(picture.rgb.size(), 1800u * 1000u * 3u);
    const uint8_t red[3] = {255, 0, 128};
    int foreground = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (!isColour(picture, x, y, BACKGROUND)) {
                ++foreground;
                EXPECT_EQ(x, 1080);
                EXPECT_EQ(y, 600);
                EXPECT_TRUE(isColour(picture, x, y, red));
            }
    EXPECT_EQ(foreground, 1);
}

TEST(RenderColony, LaterCellsOverwriteEarlierOnesAndEdgesClip)
{
    // At zoom 1 a square is 5 pixels; the view centre is world (0, 0).
    World w = testkit::emptyWorld();
    replaceColony(w, {cellAt(0, 0, {1, 0, 0}), cellAt(-180, -100, {0, 1, 0}), cellAt(179, 99, {0, 0, 1}),
                      cellAt(180, 100, {1, 1, 0})});
    const Picture picture = renderColony(w.colony(), {1.0f, 0.0f, 0.0f}, VIEW_WIDTH, VIEW_HEIGHT);
    const uint8_t red[3] = {255, 0, 0}, green[3] = {0, 255, 0}, blue[3] = {0, 0, 255};
    EXPECT_TRUE(isColour(picture, 900, 500, red));
    EXPECT_TRUE(isColour(picture, 904, 504, red));
    EXPECT_TRUE(isColour(picture, 905, 505, BACKGROUND));
    EXPECT_TRUE(isColour(picture, 0, 0, green));
    EXPECT_TRUE(isColour(picture, 4, 4, green));
    EXPECT_TRUE(isColour(picture, 1799, 999, blue));
    EXPECT_TRUE(isColour(picture, 1795, 995, blue));
    EXPECT_TRUE(isColour(picture, 1794, 994, BACKGROUND));
}

// Every square of a picture framed by `fit` is a block of squarePixels x
// squarePixels pixels of its colour, nothing else is drawn, and the box is
// centred to the pixel; fitView's framing keeps its margin besides.
void expectCrispFit(const std::vector<Cell>& colony, int width, int height, std::optional<Fit> given = {})
{
    const Fit fit = given ? *given : fitView(colony, width, height);
    const Picture picture = renderColony(colony, fit.view, width, height);
    const int s = fit.squarePixels;
    ASSERT_GE(s, 1);
    int32_t minX = colony[0].x, maxX = colony[0].x, minY = colony[0].y, maxY = colony[0].y;
    for (const Cell& cell : colony) {
        minX = std::min(minX, cell.x), maxX = std::max(maxX, cell.x);
        minY = std::min(minY, cell.y), maxY = std::max(maxY, cell.y);
    }
    const int boxWidth = (maxX - minX + 1) * s, boxHeight = (maxY - minY + 1) * s;
    EXPECT_EQ(fit.left, static_cast<int>(std::floor((width - boxWidth) / 2.0)));
    EXPECT_EQ(fit.top, static_cast<int>(std::floor((height - boxHeight) / 2.0)));
    if (s > 1 && !given) {
        EXPECT_GE(fit.left, FIT_MARGIN_SQUARES * s);
        EXPECT_GE(fit.top, FIT_MARGIN_SQUARES * s);
        // One pixel more a square would not have fitted with the margin.
        const int wider = (maxX - minX + 1 + 2 * FIT_MARGIN_SQUARES) * (s + 1);
        const int taller = (maxY - minY + 1 + 2 * FIT_MARGIN_SQUARES) * (s + 1);
        EXPECT_TRUE(wider > width || taller > height);
    }

    std::vector<int> owner(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), -1);
    for (std::size_t i = 0; i < colony.size(); ++i) {
        const int left = fit.left + (colony[i].x - minX) * s, top = fit.top + (colony[i].y - minY) * s;
        for (int y = std::max(top, 0); y < std::min(top + s, height); ++y)
            for (int x = std::max(left, 0); x < std::min(left + s, width); ++x)
                owner[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                    static_cast<int>(i);
    }
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int i = owner[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            uint8_t want[3] = {BACKGROUND[0], BACKGROUND[1], BACKGROUND[2]};
            if (i >= 0)
                for (int c = 0; c < 3; ++c)
                    want[c] = colourByte(colony[static_cast<std::size_t>(i)].state[static_cast<std::size_t>(c)]);
            if (!isColour(picture, x, y, want) && ++wrong <= 3)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") of a " << width << "x" << height << " fit, "
                              << s << " pixels a square";
        }
    EXPECT_EQ(wrong, 0);
}

TEST(FitView, SquaresAreWholePixelsAndTheColonyIsCentred)
{
    World grown = testkit::startedWorld(1129);
    for (int i = 0; i < 300; ++i) tick(grown);
    ASSERT_GT(grown.colony().size(), 1000u);
    Random random(5);
    const std::vector<Cell> twelve = testkit::randomColony(random, 12, 170, 95, 6);
    const std::vector<Cell> line = {cellAt(0, 0, {1, 0, 0}), cellAt(1, 1, {0, 1, 0}), cellAt(2, 2, {0, 0, 1}),
                                    cellAt(3, 3, {1, 1, 0})};
    const World full = testkit::fullColony();
    const std::vector<Cell> lone = {cellAt(SEED_X, SEED_Y, {0.1f, 0.2f, 0.3f})};
    const std::vector<Cell> far = {cellAt(-3000, 4000, {1, 0, 1}), cellAt(-2999, 4000)};  // a lone pair far from the seed
    struct Case {
        const std::vector<Cell>* colony;
        int width, height;
    };
    const Case cases[] = {
        {&grown.colony(), 1800, 1000}, {&twelve, 1800, 1000}, {&line, 1800, 1000}, {&lone, 1800, 1000},
        {&grown.colony(), 640, 480},   {&twelve, 333, 101},   {&line, 7, 5},       {&far, 1800, 1000},
        {&grown.colony(), 150, 90},  // too large: one pixel a square, cut at the edges
        {&full.colony(), 1801, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.colony->size()) + " cells, " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        expectCrispFit(*c.colony, c.width, c.height);
    }
}

TEST(FitViewAtScale, SquaresAreTheScaleAndATooLargeColonyIsRefused)
{
    World grown = testkit::startedWorld(1129);
    for (int i = 0; i < 300; ++i) tick(grown);
    const std::vector<Cell> lone = {cellAt(SEED_X, SEED_Y, {0.1f, 0.2f, 0.3f})};
    const std::vector<Cell> line = {cellAt(0, 0, {1, 0, 0}), cellAt(1, 1, {0, 1, 0}), cellAt(2, 2, {0, 0, 1}),
                                    cellAt(3, 3, {1, 1, 0})};
    struct Case {
        const std::vector<Cell>* colony;
        int width, height, scale;
        bool fits;
    };
    const Case cases[] = {
        {&lone, 1800, 1000, 1, true}, {&lone, 1800, 1000, 7, true}, {&lone, 64, 48, 48, true},
        {&lone, 64, 48, 49, false},   {&line, 40, 40, 10, true},    {&line, 40, 39, 10, false},
        {&line, 39, 40, 10, false},   {&grown.colony(), 1800, 1000, 4, true},
        {&grown.colony(), 1800, 1000, 5, false},  // 201 rows of 5 pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.colony->size()) + " cells, " + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + " at " + std::to_string(c.scale));
        const std::optional<Fit> fit = fitViewAtScale(*c.colony, c.width, c.height, c.scale);
        ASSERT_EQ(fit.has_value(), c.fits);
        if (!fit) continue;
        EXPECT_EQ(fit->squarePixels, c.scale);
        expectCrispFit(*c.colony, c.width, c.height, fit);
    }
}

TEST(EncodePng, DecodesToThePicture)
{
    World w = testkit::startedWorld(1129);
    for (int i = 0; i < 200; ++i) tick(w);
    const Fit fit = fitView(w.colony(), 321, 203);
    const Picture picture = renderColony(w.colony(), fit.view, 321, 203);
    const PngSettings settings[] = {PngSettings{},
                                    {PngSettings::Filter::Adaptive, 9, false},
                                    {PngSettings::Filter::None, 0, false},
                                    {PngSettings::Filter::None, 12, false},
                                    {PngSettings::Filter::None, 1, false, PngSettings::Deflater::Zlib}};
    for (const PngSettings& setting : settings) {
        std::vector<uint8_t> file;
        ASSERT_EQ(encodePng(picture, file, setting), std::nullopt);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
        EXPECT_EQ(image.width, 321u);
        EXPECT_EQ(image.height, 203u);
        EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLOR, PNG_FORMAT_FLAG_COLOR);
        EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
        EXPECT_EQ(decoded, picture.rgb);
    }
}

TEST(EnlargeInto, RepeatsEachPixelAsABlock)
{
    Picture from;
    from.width = 3;
    from.height = 2;
    for (int i = 0; i < 18; ++i) from.rgb.push_back(static_cast<uint8_t>(10 * i));
    Picture to;
    for (const int factor : {1, 2, 3}) {
        enlargeInto(to, from, factor);
        ASSERT_EQ(to.width, 3 * factor);
        ASSERT_EQ(to.height, 2 * factor);
        ASSERT_EQ(to.rgb.size(), static_cast<size_t>(18 * factor * factor));
        for (int y = 0; y < to.height; ++y)
            for (int x = 0; x < to.width; ++x)
                EXPECT_EQ(std::memcmp(to.at(x, y), from.at(x / factor, y / factor), 3), 0) << factor << ": " << x << "," << y;
    }
}

struct ReadBack {
    std::vector<PngText> texts;
    std::vector<int> compressions;  // libpng's PNG_TEXT_COMPRESSION_NONE or PNG_ITXT_COMPRESSION_NONE
    std::vector<uint8_t> rgb;
};

// Reads `file` with libpng: its text chunks, then its pixels as RGB.
ReadBack readBack(const std::vector<uint8_t>& file)
{
    struct Source {
        const std::vector<uint8_t>* file;
        size_t at;
    } source{&file, 0};
    ReadBack got;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng could not read the file";
        return {};
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep data, size_t length) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        if (s->at + length > s->file->size()) png_error(p, "past the end");
        std::memcpy(data, s->file->data() + s->at, length);
        s->at += length;
    });
    png_read_info(png, info);
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        got.texts.push_back({texts[i].key, std::string(texts[i].text, texts[i].compression == PNG_TEXT_COMPRESSION_NONE
                                                                          ? texts[i].text_length
                                                                          : texts[i].itxt_length)});
        got.compressions.push_back(texts[i].compression);
    }
    const size_t rowBytes = png_get_rowbytes(png, info);
    got.rgb.resize(rowBytes * png_get_image_height(png, info));
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) png_read_row(png, got.rgb.data() + rowBytes * y, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return got;
}

TEST(EncodePng, TextChunksComeBeforeThePixelsAndLeaveThem)
{
    World w = testkit::startedWorld(1129);
    for (int i = 0; i < 60; ++i) tick(w);
    const Picture picture = renderColony(w.colony(), fitView(w.colony(), 97, 61).view, 97, 61);
    const std::vector<PngText> texts = {{"Software", "fennowort-sim 0.1.0"},
                                        {"State hash", "b7d4af2eba5cf310"},
                                        {"Command", "fennowort-sim --png 'gr\xc3\xbcn.png'"},
                                        {"Empty", ""}};
    for (const PngSettings& setting : {PngSettings{}, PngSettings{PngSettings::Filter::None, 1, false, PngSettings::Deflater::Zlib}}) {
        std::vector<uint8_t> plain, file;
        ASSERT_EQ(encodePng(picture, plain, setting), std::nullopt);
        ASSERT_EQ(encodePng(picture, file, setting, texts), std::nullopt);
        const ReadBack got = readBack(file);
        ASSERT_EQ(got.texts.size(), texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(got.texts[i].keyword, texts[i].keyword);
            EXPECT_EQ(got.texts[i].text, texts[i].text);
        }
        // The UTF-8 file name in an iTXt chunk, the rest in tEXt.
        EXPECT_EQ(got.compressions, (std::vector<int>{PNG_TEXT_COMPRESSION_NONE, PNG_TEXT_COMPRESSION_NONE,
                                                      PNG_ITXT_COMPRESSION_NONE, PNG_TEXT_COMPRESSION_NONE}));
        EXPECT_EQ(got.rgb, picture.rgb);
        EXPECT_EQ(readBack(plain).rgb, picture.rgb);
        EXPECT_TRUE(readBack(plain).texts.empty());
    }
}

TEST(EncodePng, RefusesTextsThatAreNotKeywordsOrHoldANul)
{
    const Picture picture = renderColony({testkit::cellAt(0, 0)}, ViewState{}, 4, 3);
    const PngText bad[] = {{"", "x"},           {std::string(80, 'k'), "x"}, {" Seed", "x"},
                           {"Seed ", "x"},      {"State  hash", "x"},          {"S\xc3\xa9" "ed", "x"},
                           {"Tab\tkey", "x"},   {"Seed", std::string("a\0b", 3)}};
    for (const PngText& t : bad) {
        std::vector<uint8_t> file{1, 2, 3};
        const Outcome error = encodePng(picture, file, {}, {{"Software", "ok"}, t});
        ASSERT_TRUE(error.has_value()) << t.keyword;
        EXPECT_TRUE(error->lines.front().starts_with("PNG encoding failed: ")) << error->lines.front();
        EXPECT_TRUE(file.empty());
    }
    std::vector<uint8_t> file;
    EXPECT_EQ(encodePng(picture, file, {}, {{std::string(79, 'k'), "x"}, {"A b c", "x"}}), std::nullopt);
}

}  // namespace
}  // namespace fennowort

// The view mapping and the geometry of a cell's square.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "testkit/scenarios.h"
#include "viewstate/viewstate.h"

namespace fennowort {
namespace {

// Checks the two steps that put a cell on screen: cellQuad turns a cell's square into four corners
// in units of five per square, and viewPointOf maps such a point to the window as (point + pan) *
// zoom + centre. The tests feed corners from the first into the second, then pin down the corners
// by themselves.
TEST(ViewRender, StartViewShowsTheSeedSquareOneUnitWide)
{
    const ViewState start;
    EXPECT_EQ(start.zoom, 0.2f);
    const auto quad = cellQuad(testkit::cellAt(SEED_X, SEED_Y));
    const ViewPoint topLeft = viewPointOf(start, quad[0][0], quad[0][1]);
    const ViewPoint bottomRight = viewPointOf(start, quad[2][0], quad[2][1]);
    // The seed square's corner is (900, 500), so x is 900 * 0.2 + 900 = 1080. The tolerance is
    // there because 0.2f is not exactly 0.2.
    EXPECT_NEAR(topLeft.x, 1080, 1e-5);
    EXPECT_NEAR(topLeft.y, 600, 1e-5);
    EXPECT_NEAR(bottomRight.x - topLeft.x, 1, 1e-6);
    EXPECT_NEAR(bottomRight.y - topLeft.y, 1, 1e-6);
}

TEST(ViewRender, PanToMinusAPointCentresItAtEveryZoom)
{
    for (const float zoom : {0.01f, 0.2f, 1.0f, 3.7f, 250.0f}) {
        // Both pans are exact in float, so point plus pan is exactly zero and the zoom drops out.
        const ViewState view{zoom, -902.5f, -502.5f};
        const ViewPoint centre = viewPointOf(view, 902.5, 502.5);
        EXPECT_DOUBLE_EQ(centre.x, 900) << zoom;
        EXPECT_DOUBLE_EQ(centre.y, 500) << zoom;
    }
}

TEST(ViewRender, ZoomOneShowsSquaresMinus180To179AndMinus100To99)
{
    const ViewState view{1.0f, 0.0f, 0.0f};
    const ViewPoint topLeft = viewPointOf(view, cellQuad(testkit::cellAt(-180, -100))[0][0],
                                          cellQuad(testkit::cellAt(-180, -100))[0][1]);
    // Square 179 starts at 895 and ends at 900, which lands on 900 + 900 = 1800.
    const ViewPoint bottomRight = viewPointOf(view, cellQuad(testkit::cellAt(179, 99))[2][0],
                                              cellQuad(testkit::cellAt(179, 99))[2][1]);
    EXPECT_EQ(topLeft.x, 0);
    EXPECT_EQ(topLeft.y, 0);
    EXPECT_EQ(bottomRight.x, VIEW_WIDTH);
    EXPECT_EQ(bottomRight.y, VIEW_HEIGHT);
    const ViewPoint seed = viewPointOf(view, 5.0 * SEED_X, 5.0 * SEED_Y);
    EXPECT_EQ(seed.x, VIEW_WIDTH);  // just beyond the bottom-right corner
    EXPECT_EQ(seed.y, VIEW_HEIGHT);
}

// Corners run top left, top right, bottom right, bottom left, so indices 0 and 2 span the square.
TEST(ViewRender, CellQuadCornersInDrawingOrder)
{
    using Quad = std::array<std::array<float, 2>, 4>;
    constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
    constexpr int32_t MIN = std::numeric_limits<int32_t>::min();
    struct Case {
        int32_t x, y;
        Quad quad;
    };
    // At 5 * 2^31 neighbouring floats are 1024 apart, so adding 5 for the far edge is lost and all
    // four corners coincide.
    const Case cases[] = {
        {180, 100, {{{900, 500}, {905, 500}, {905, 505}, {900, 505}}}},
        {-3, 0, {{{-15, 0}, {-10, 0}, {-10, 5}, {-15, 5}}}},
        // 5x outside the 32-bit range: formed without overflow.
        {MAX, MIN, {{{5.0f * 2147483647.0f, -5.0f * 2147483648.0f},
                     {5.0f * 2147483647.0f, -5.0f * 2147483648.0f},
                     {5.0f * 2147483647.0f, -5.0f * 2147483648.0f},
                     {5.0f * 2147483647.0f, -5.0f * 2147483648.0f}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(cellQuad(testkit::cellAt(c.x, c.y)), c.quad) << c.x << ", " << c.y;
}

}  // namespace
}  // namespace fennowort

// The view state and the mapping from the grid to the view, without GL.
//
// Three spaces: grid squares (a cell's x, y); world units, CELL_PIXELS to a
// square's edge; and view units, the fixed VIEW_WIDTH x VIEW_HEIGHT box of
// the projection with y growing downward, one unit to a pixel while the window
// has its requested size. A world point (wx, wy) is drawn at
// (900 + zoom * (wx + panX), 500 + zoom * (wy + panY)).
#pragma once

#include <array>
#include <cstdint>

#include "fennowort/colony.h"

namespace fennowort {

inline constexpr int32_t CELL_PIXELS = 5;
inline constexpr int VIEW_WIDTH = 1800;
inline constexpr int VIEW_HEIGHT = 1000;
inline constexpr float START_ZOOM = 0.2f;

/// The colour that every frame is cleared to, red, green, blue and alpha.
inline constexpr float CLEAR_COLOUR[4] = {0.9f, 0.9f, 1.0f, 0.0f};

struct ViewState {
    float zoom = START_ZOOM;  // view units per world unit; a drag never leaves it below MIN_ZOOM
    float panX = 0.0f;        // world units added to x before scaling
    float panY = 0.0f;        // world units added to y before scaling
};

struct ViewPoint {
    double x;
    double y;
};

/// Where the world point (wx, wy) is drawn.
inline ViewPoint viewPointOf(const ViewState& view, double wx, double wy)
{
    return {VIEW_WIDTH / 2 + static_cast<double>(view.zoom) * (wx + static_cast<double>(view.panX)),
            VIEW_HEIGHT / 2 + static_cast<double>(view.zoom) * (wy + static_cast<double>(view.panY))};
}

/// The four corners of a cell's square in world units, in drawing order:
/// (5x, 5y), (5x + 5, 5y), (5x + 5, 5y + 5), (5x, 5y + 5). Formed in 64-bit
/// integers, then converted to float, so no coordinate overflows.
inline std::array<std::array<float, 2>, 4> cellQuad(const Cell& cell)
{
    const int64_t left = int64_t{CELL_PIXELS} * cell.x;
    const int64_t top = int64_t{CELL_PIXELS} * cell.y;
    const auto f = [](int64_t v) { return static_cast<float>(v); };
    return {{{f(left), f(top)},
             {f(left + CELL_PIXELS), f(top)},
             {f(left + CELL_PIXELS), f(top + CELL_PIXELS)},
             {f(left), f(top + CELL_PIXELS)}}};
}

}  // namespace fennowort

// Pictures of the colony without GL: the pixels that the window program's
// display gives for a colony and a view, computed on the CPU, and the views
// that frame a picture on the colony.
//
// The renderer follows the steps by which the GL of the window (Mesa's
// software rasteriser) turns the window's quads into pixels: the matrices as
// the GL calls build them, the vertex and viewport stages, the snap of
// vertices to a 1/256-pixel grid, the fill rule of an axis-aligned quad and
// the conversion of a float colour to 8 bits. At 1800 x 1000 its picture is
// the window's, byte for byte (tests/window_picture_test.cpp compares them).
// Cost: one pass over the pixels for the background, one over the cells, and
// for each cell only the pixels its square covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fennowort/colony.h"
#include "viewstate/viewstate.h"

namespace fennowort {

/// An RGB picture, 8 bits a channel, rows from the top, 3 bytes a pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* at(int x, int y) const
    {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    }
};

inline constexpr int MAX_PICTURE_SIDE = 16384;

/// The byte that the GL gives for the colour value c: c clamped to [0, 1],
/// times 255 in float, rounded half to even (0.9 gives 230: 0.9f * 255 is
/// exactly 229.5).
uint8_t colourByte(float c);

/// The colour `cell` is drawn in, as 0xRRGGBB: colourByte of state[0],
/// state[1] and state[2].
uint32_t drawnColour(const Cell& cell);

/// How many different drawn colours the cells of `colony` have (0 for an
/// empty colony). Cost: a look-up in a hash set of the colours per cell.
uint32_t countDrawnColours(const std::vector<Cell>& colony);

/// Draws `colony` as the window's display does: a view box of width x height
/// view units (the window's is VIEW_WIDTH x VIEW_HEIGHT) with its centre at
/// (width / 2, height / 2), cleared to CLEAR_COLOUR, every cell in order one
/// square in the colour of state[0..2] through the view transform of `view`.
/// width and height from 1 to MAX_PICTURE_SIDE.
Picture renderColony(const std::vector<Cell>& colony, const ViewState& view, int width, int height);

/// Like renderColony, into `picture`, whose buffer is reused when it already
/// has the size.
void renderColonyInto(Picture& picture, const std::vector<Cell>& colony, const ViewState& view, int width, int height);

/// `from` with each pixel repeated as a block of factor x factor pixels, into
/// `to` (its buffer reused when it already has the size); factor from 1, the
/// result at most MAX_PICTURE_SIDE a side.
void enlargeInto(Picture& to, const Picture& from, int factor);

/// Squares of background left around the colony's bounding box by fitView.
inline constexpr int FIT_MARGIN_SQUARES = 2;

/// A framing of `colony` for a width x height picture: each square a whole
/// number of pixels, the largest for which the bounding box and
/// FIT_MARGIN_SQUARES on every side fit (at least one pixel, so a colony too
/// large for the picture is cut at its edges), and the bounding box centred to
/// the pixel (its left and top edges at (width - boxWidth) / 2 and
/// (height - boxHeight) / 2, rounded down). Square edges fall on pixel
/// boundaries. An empty colony gets the default view.
struct Fit {
    ViewState view;
    int squarePixels = 0;  // pixels on a square's side
    int left = 0;          // pixel column of the bounding box's left edge
    int top = 0;           // pixel row of its top edge
};
Fit fitView(const std::vector<Cell>& colony, int width, int height);

/// The framing of fitView with each square `squarePixels` pixels on a side
/// (1 or more) instead of the largest that fits, so that pictures of different
/// colonies compare square for square; the bounding box is centred the same
/// way. Nothing when the bounding box is wider or taller than the picture at
/// that scale (the margin is left out where there is no room for it). An
/// empty colony is framed as a lone square at the grid's origin would be.
std::optional<Fit> fitViewAtScale(const std::vector<Cell>& colony, int width, int height, int squarePixels);

}  // namespace fennowort

// Drawing the colony with OpenGL's fixed-function pipeline.
#pragma once

#include <vector>

#include "fennowort/colony.h"
#include "viewstate/viewstate.h"

namespace fennowort {

/// Sets the fixed orthographic box (0..1800 left to right, 0..1000 top to
/// bottom) on the projection matrix and leaves the projection matrix
/// selected. Never sets the viewport, so the window's size plays no part.
void setProjection();

/// Clears the colour and depth buffers and draws every cell of `colony` in
/// order as one square in the colour of state[0..2] (red, green, blue),
/// through the view transform of `view`, applied to the projection matrix and
/// removed again: leaves the matrix stack as it found it. Does not swap.
void drawColony(const std::vector<Cell>& colony, const ViewState& view);

}  // namespace fennowort

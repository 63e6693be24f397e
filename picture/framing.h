// How a picture of a run is framed and sized: the window's view, or a picture
// framed on the colony; its rules, checked in one place for the command line
// and the Python module; and the picture drawn that way.
#pragma once

#include <optional>
#include <vector>

#include "fennowort/colony.h"
#include "picture/picture.h"
#include "platform/failure.h"
#include "viewstate/viewstate.h"

namespace fennowort {

/// The largest --scale without --fit: the window's picture that many times
/// over stays within MAX_PICTURE_SIDE.
inline constexpr int MAX_ENLARGEMENT = MAX_PICTURE_SIDE / VIEW_WIDTH;
/// The largest --scale with --fit.
inline constexpr int MAX_SQUARE_PIXELS = 1000;

/// How a picture is framed: the window's view of VIEW_WIDTH x VIEW_HEIGHT,
/// enlarged `scale` times over when given; or with fit framed on the colony
/// in a width x height picture, each square the largest that fits (no
/// scale) or `scale` pixels.
struct Framing {
    bool fit = false;
    std::optional<int> scale;
    int width = VIEW_WIDTH;
    int height = VIEW_HEIGHT;
};

/// The first rule that `framing` breaks, in the command line's words: a size
/// from 1 to MAX_PICTURE_SIDE each way, only with fit; a scale from 1 to
/// MAX_SQUARE_PIXELS, and without fit to MAX_ENLARGEMENT.
Outcome checkFraming(const Framing& framing);

/// The size of the picture that `framing` gives, enlargement included.
int pictureWidth(const Framing& framing);
int pictureHeight(const Framing& framing);

/// The view that `framing` gives on `colony`: the window's, or fitView's, or
/// fitViewAtScale's; a failure when the colony does not fit at the scale
/// asked for.
Outcome framingOf(const Framing& framing, const std::vector<Cell>& colony, ViewState& view);

/// `colony` through `view` as `framing` draws it: into `picture`, and when
/// the framing enlarges it, repeated into `enlarged`; the one that is the
/// file's. Both buffers are reused from one call to the next.
const Picture& drawFramed(const Framing& framing, const std::vector<Cell>& colony, const ViewState& view,
                          Picture& picture, Picture& enlarged);

}  // namespace fennowort

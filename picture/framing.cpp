#include "picture/framing.h"

#include <string>

namespace fennowort {

namespace {

// How many times over the window's picture is enlarged: a scale without fit.
int enlargement(const Framing& framing) { return !framing.fit && framing.scale ? *framing.scale : 1; }
// The size drawn, before any enlargement.
int drawnWidth(const Framing& framing) { return framing.fit ? framing.width : VIEW_WIDTH; }
int drawnHeight(const Framing& framing) { return framing.fit ? framing.height : VIEW_HEIGHT; }

}  // namespace

Outcome checkFraming(const Framing& f)
{
    if (f.width < 1 || f.width > MAX_PICTURE_SIDE || f.height < 1 || f.height > MAX_PICTURE_SIDE)
        return failure("--size takes WxH, each a whole number from 1 to " + std::to_string(MAX_PICTURE_SIDE) +
                       ", not '" + std::to_string(f.width) + "x" + std::to_string(f.height) + "'");
    if (!f.fit && (f.width != VIEW_WIDTH || f.height != VIEW_HEIGHT)) return failure("--size needs --fit");
    if (f.scale && (*f.scale < 1 || *f.scale > MAX_SQUARE_PIXELS))
        return failure("--scale takes a whole number from 1 to " + std::to_string(MAX_SQUARE_PIXELS) + ", not '" +
                       std::to_string(*f.scale) + "'");
    if (f.scale && *f.scale > MAX_ENLARGEMENT && !f.fit)
        return failure("without --fit, --scale takes 1 to " + std::to_string(MAX_ENLARGEMENT) +
                       " (the window's picture that many times over), not " + std::to_string(*f.scale));
    return std::nullopt;
}

int pictureWidth(const Framing& framing) { return drawnWidth(framing) * enlargement(framing); }
int pictureHeight(const Framing& framing) { return drawnHeight(framing) * enlargement(framing); }

Outcome framingOf(const Framing& framing, const std::vector<Cell>& colony, ViewState& view)
{
    if (!framing.fit) {
        view = ViewState{};
        return std::nullopt;
    }
    if (!framing.scale) {
        view = fitView(colony, framing.width, framing.height).view;
        return std::nullopt;
    }
    const std::optional<Fit> fit = fitViewAtScale(colony, framing.width, framing.height, *framing.scale);
    if (!fit) {
        const BoundingBox box = boundingBox(colony);
        return failure("the colony, " + std::to_string(box.width()) + "x" + std::to_string(box.height()) +
                       " squares, does not fit a " + std::to_string(framing.width) + "x" +
                       std::to_string(framing.height) + " picture at " + std::to_string(*framing.scale) +
                       " pixels a square");
    }
    view = fit->view;
    return std::nullopt;
}

const Picture& drawFramed(const Framing& framing, const std::vector<Cell>& colony, const ViewState& view,
                          Picture& picture, Picture& enlarged)
{
    renderColonyInto(picture, colony, view, drawnWidth(framing), drawnHeight(framing));
    if (enlargement(framing) == 1) return picture;
    enlargeInto(enlarged, picture, enlargement(framing));
    return enlarged;
}

}  // namespace fennowort

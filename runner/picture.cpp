/*
 * Draws the world into a reused picture, encodes that as PNG bytes and hands them to
 * writeFileWhole; the first step to fail ends the write with one line naming the target file.
 */
#include "runner/picture.h"

#include "picture/png.h"
#include "runner/output.h"

namespace fennowort {

std::string PictureWriter::fileFor(uint64_t tick) const
{
    return settings_.frames ? frameName(*settings_.frames, tick) : settings_.file;
}

std::string PictureWriter::write(const World& w, uint64_t tick)
{
    if (settings_.fit) {
        const Fit fit = fitView(w.colony(), settings_.width, settings_.height);
        renderColonyInto(picture_, w.colony(), fit.view, settings_.width, settings_.height);
    } else {
        renderColonyInto(picture_, w.colony(), ViewState{}, VIEW_WIDTH, VIEW_HEIGHT);
    }
    const std::string file = fileFor(tick);
    std::string error;
    if (!encodePng(picture_, png_, error)) return "cannot write " + file + ": " + error;
    error = writeFileWhole(file, png_);
    if (!error.empty()) return "cannot write " + file + ": " + error;
    return "";
}

std::string PictureWriter::probe() const
{
    // Tick 0 stands for the first file: with a frame pattern its name comes from frameName,
    // without one it is the plain file name.
    const std::string file = fileFor(0);
    const std::string error = probeFolder(file);
    return error.empty() ? "" : "cannot write " + file + ": " + error;
}

}  // namespace fennowort

// The runner's pictures: the state of a run drawn as the window would show it
// (or framed on the colony) and written as a PNG file, whole or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "runner/film.h"
#include "sim/world.h"

namespace fennowort {

struct PictureSettings {
    std::string file;                     // the file, or the frame pattern with frames set
    std::optional<FramePattern> frames;   // a film: one file per frame, named by the tick
    bool fit = false;                     // framed on the colony instead of the default view
    int width = VIEW_WIDTH;               // the size of a fitted picture; the default view's is the window's
    int height = VIEW_HEIGHT;
};

/// Draws and writes pictures, keeping its buffers from one to the next.
class PictureWriter {
public:
    explicit PictureWriter(PictureSettings settings) : settings_(std::move(settings)) {}

    /// The file that the picture after `tick` goes to.
    std::string fileFor(uint64_t tick) const;

    /// Draws `w` and writes it to fileFor(tick). Returns "" when written,
    /// else one line naming the file and the reason.
    std::string write(const World& w, uint64_t tick);

    /// Whether the folder of the first file can be written to; "" or one line
    /// naming the file and the reason.
    std::string probe() const;

private:
    PictureSettings settings_;
    Picture picture_;
    std::vector<uint8_t> png_;
};

}  // namespace fennowort

// PNG encoding of a Picture with libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"

namespace fennowort {

/// How libpng filters the rows and zlib compresses them. The defaults are the
/// runner's, chosen for speed.
struct PngSettings {
    enum class Filter { None, Sub, Up, Paeth, Adaptive };
    // Measured with bench/picture_bench.cpp on seed 1129's 32,293-cell colony
    // (1800 x 1000, one run): no filter and zlib level 1 encode the default
    // view's picture in about 11 ms to 56 KB and the fitted one in 13 ms to
    // 121 KB. Sub or Up with run-length matching give smaller files of the
    // default view (39-40 KB) in 13-15 ms; libpng's own defaults (adaptive
    // filtering, level 6) take 60 ms for 38 KB. The colony's pictures are
    // long runs of one colour, which level 1 already finds.
    Filter filter = Filter::None;
    int level = 1;     // zlib level, 0 to 9
    bool rle = false;  // zlib's Z_RLE strategy (matches at distance 1 only) instead of its default one
};

/// The PNG file of `picture`: RGB, 8 bits a channel, not interlaced, into
/// `out` (replacing what it held). Returns false and says why in `error` if
/// libpng reports a problem.
bool encodePng(const Picture& picture, std::vector<uint8_t>& out, std::string& error,
               const PngSettings& settings = {});

}  // namespace fennowort

// PNG encoding of a Picture with libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"

namespace fennowort {

/// How libpng filters the rows and zlib compresses them. The defaults are the
/// runner's: chosen for speed on the colony's pictures, which are mostly
/// long runs of one colour (bench/picture_bench.cpp compares the choices).
struct PngSettings {
    enum class Filter { None, Sub, Up, Paeth, Adaptive };
    // Sub turns a run of one colour into zeros, which run-length matching
    // (Z_RLE, distance 1) compresses at memory speed; the plain zlib levels
    // search for matches and cost several times as much for a smaller file.
    Filter filter = Filter::Sub;
    int level = 1;     // zlib level, 0 to 9
    bool rle = true;   // zlib's Z_RLE strategy instead of its default one
};

/// The PNG file of `picture`: RGB, 8 bits a channel, not interlaced, into
/// `out` (replacing what it held). Returns false and says why in `error` if
/// libpng reports a problem.
bool encodePng(const Picture& picture, std::vector<uint8_t>& out, std::string& error,
               const PngSettings& settings = {});

}  // namespace fennowort

// PNG encoding of a Picture: libdeflate, or zlib through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "platform/failure.h"

namespace fennowort {

/// How the rows are filtered and compressed. The defaults are the runner's,
/// chosen for speed.
struct PngSettings {
    enum class Filter { None, Sub, Up, Paeth, Adaptive };
    /// Who compresses the rows: libdeflate, in one call over the whole
    /// picture, or zlib through libpng, row by row. libdeflate takes only
    /// Filter::None here; with another filter zlib is used.
    enum class Deflater { Libdeflate, Zlib };
    // Measured with bench/picture_bench.cpp on seed 1129's 32,293-cell colony
    // (1800 x 1000, one core): with no filter at level 1, libdeflate encodes
    // the default view's picture in 9.3 ms to 34 KB, zlib in 12.2 ms to 56 KB
    // (the fitted one: 11.2 ms and 88 KB, 16.4 ms and 121 KB). libdeflate's
    // higher levels save a third at most in twice the time; Sub or Up with
    // zlib's run-length matching and libpng's own defaults (adaptive
    // filtering, level 6) are slower still. The colony's pictures are long
    // runs of one colour, which level 1 already finds.
    Filter filter = Filter::None;
    int level = 1;     // compression level: zlib's 0 to 9, libdeflate's 0 to 12
    bool rle = false;  // zlib's Z_RLE strategy (matches at distance 1 only) instead of its default one
    Deflater deflater = Deflater::Libdeflate;
};

/// One text chunk: a keyword of 1 to 79 printable ASCII characters (no
/// leading, trailing or double space) and its text, which holds no NUL. A
/// text of ASCII alone goes in a tEXt chunk; any other is taken as UTF-8 and
/// goes in an iTXt chunk, since tEXt is Latin-1.
struct PngText {
    std::string keyword;
    std::string text;
};

/// The PNG file of `picture`: RGB, 8 bits a channel, not interlaced, into
/// `out` (replacing what it held), with the text chunks `texts`, in their
/// order, between the header and the pixels. Whatever the settings and the
/// texts, the file decodes to the same pixels. A failure says why, when the
/// encoder reports a problem or a text breaks the rules above.
Outcome encodePng(const Picture& picture, std::vector<uint8_t>& out, const PngSettings& settings = {},
                  const std::vector<PngText>& texts = {});

}  // namespace fennowort

// A picture's RGB as the planes of yuv420p, as a video encoder takes them.
#pragma once

#include <cstdint>
#include <vector>

namespace fennowort {

/// `rgb` (width x height pixels, 3 bytes each, rows from the top) as the
/// planes of yuv420p: Y at full size, then Cb and Cr at half the width and
/// height rounded up, each chroma sample from the mean of its 2 x 2 block.
/// BT.709 colours in the limited range (Y 16 to 235), in 8-bit fixed point.
void rgbToYuv420(const uint8_t* rgb, int width, int height, std::vector<uint8_t>& out);

}  // namespace fennowort

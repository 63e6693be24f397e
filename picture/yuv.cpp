#include "picture/yuv.h"

#include <cstddef>

namespace fennowort {

namespace {

// BT.709: Kr 0.2126, Kb 0.0722, scaled by 219/255 and 65536 (luma) or by
// 224/255 and 4096 (chroma); the chroma rows sum to 0, so greys have no
// colour.
constexpr int LUMA_R = 11966, LUMA_G = 40254, LUMA_B = 4064;
constexpr int CB_R = -412, CB_G = -1387, CB_B = 1799;
constexpr int CR_R = 1799, CR_G = -1634, CR_B = -165;
static_assert(CB_R + CB_G + CB_B == 0 && CR_R + CR_G + CR_B == 0);

// These two loops are kept apart, their pointers marked as not aliasing and
// compiled for AVX2 as well, chosen at run time, so that the compiler turns
// them into vector instructions; the integer arithmetic gives the same bytes
// either way.
__attribute__((target_clones("avx2", "default"))) void lumaOf(const uint8_t* __restrict rgb, size_t pixels,
                                                              uint8_t* __restrict luma)
{
    for (size_t i = 0; i < pixels; ++i) {
        const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        luma[i] = static_cast<uint8_t>(16 + ((LUMA_R * r + LUMA_G * g + LUMA_B * b + 32768) >> 16));
    }
}

// The weighted chroma sums of each pixel of a row, before the mean over the
// block: the mean of the weighted pixels is the weighted mean of the block.
__attribute__((target_clones("avx2", "default"))) void chromaOfPixels(const uint8_t* __restrict rgb, size_t pixels,
                                                                      int32_t* __restrict u, int32_t* __restrict v)
{
    for (size_t i = 0; i < pixels; ++i) {
        const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        u[i] = CB_R * r + CB_G * g + CB_B * b;
        v[i] = CR_R * r + CR_G * g + CR_B * b;
    }
}

// The chroma of `blocks` whole 2 x 2 blocks from the weighted sums of their
// two rows: the division by 4096 x 4 is a shift.
__attribute__((target_clones("avx2", "default"))) void chromaOfBlocks(const int32_t* __restrict top,
                                                                      const int32_t* __restrict bottom, size_t blocks,
                                                                      uint8_t* __restrict out)
{
    for (size_t x = 0; x < blocks; ++x) {
        const int sum = top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1];
        out[x] = static_cast<uint8_t>((sum + (128 << 14) + (1 << 13)) >> 14);
    }
}

}  // namespace

void rgbToYuv420(const uint8_t* rgb, int width, int height, std::vector<uint8_t>& out)
{
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    out.resize(w * h + 2 * cw * ch);
    uint8_t* const luma = out.data();
    uint8_t* const cb = luma + w * h;
    uint8_t* const cr = cb + cw * ch;
    lumaOf(rgb, w * h, luma);
    // 128 + the weighted mean over a block's n pixels (sums r, g, b),
    // rounded; the numerators are never negative.
    const auto chroma = [](int r, int g, int b, int n, uint8_t& u, uint8_t& v) {
        const int divisor = 4096 * n;
        u = static_cast<uint8_t>((CB_R * r + CB_G * g + CB_B * b + 128 * divisor + divisor / 2) / divisor);
        v = static_cast<uint8_t>((CR_R * r + CR_G * g + CR_B * b + 128 * divisor + divisor / 2) / divisor);
    };
    std::vector<int32_t> topU(w), topV(w), bottomU(w), bottomV(w);
    for (size_t y = 0; y < ch; ++y) {
        const uint8_t* top = rgb + 3 * (2 * y) * w;
        const bool twoRows = 2 * y + 1 < h;
        const uint8_t* bottom = twoRows ? top + 3 * w : top;
        uint8_t* u = cb + y * cw;
        uint8_t* v = cr + y * cw;
        size_t x = 0;
        if (twoRows) {
            x = w / 2;
            chromaOfPixels(top, w, topU.data(), topV.data());
            chromaOfPixels(bottom, w, bottomU.data(), bottomV.data());
            chromaOfBlocks(topU.data(), bottomU.data(), x, u);
            chromaOfBlocks(topV.data(), bottomV.data(), x, v);
        }
        for (; x < cw; ++x) {
            const uint8_t* a = top + 6 * x;
            const uint8_t* c = bottom + 6 * x;
            const bool pair = 2 * x + 1 < w;
            int r = a[0], g = a[1], b = a[2];
            if (pair) r += a[3], g += a[4], b += a[5];
            if (twoRows) {
                r += c[0], g += c[1], b += c[2];
                if (pair) r += c[3], g += c[4], b += c[5];
            }
            chroma(r, g, b, (twoRows ? 2 : 1) * (pair ? 2 : 1), u[x], v[x]);
        }
    }
}

}  // namespace fennowort

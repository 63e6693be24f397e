#include "picture/picture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "detail/float_mode.h"

#if defined(__SSE2__) && !defined(FENNOWORT_NO_VECTOR)
#include <emmintrin.h>
#endif

namespace fennowort {

namespace {

// The four numbers of the GL's projection matrix that a vertex meets on the
// way to the window (the others are 0 or 1 and change nothing): x' = m0 x +
// m12, y' = m5 y + m13.
struct Projection {
    float m0, m12, m5, m13;
};

// The matrix as the window's calls build it, one float rounding per step and
// in their order: glOrtho(0, W, H, 0, 0, 1), glTranslatef(W/2, H/2, 0),
// glScalef(zoom, zoom, 1), glTranslatef(panX, panY, 0). A translation adds m0
// times its offset to m12 (the terms with the zero entries of the matrix add
// nothing); a scaling multiplies m0.
Projection projectionOf(const ViewState& view, float width, float height)
{
    Projection p{};
    p.m0 = 2.0f / width;
    p.m12 = -1.0f;
    p.m5 = 2.0f / -height;
    p.m13 = 1.0f;
    p.m12 = p.m0 * (width / 2) + p.m12;
    p.m13 = p.m5 * (height / 2) + p.m13;
    p.m0 = p.m0 * view.zoom;
    p.m5 = p.m5 * view.zoom;
    p.m12 = p.m0 * view.panX + p.m12;
    p.m13 = p.m5 * view.panY + p.m13;
    return p;
}

// One coordinate of a vertex on its way to the rasteriser, in 1/256 pixel
// from pixel 0's centre. The vertex stage computes clip = v m + t in float
// without fusing (this build turns contraction off, so the two roundings
// stay). The viewport stage is fused: the rasteriser is compiled for the host
// and uses a fused multiply-add where the processor has one. Then the vertex
// snaps to the 1/256-pixel grid, rounding half to even. Values far outside
// the picture are clamped to just outside it, which leaves the pixels
// covered as they are.
int64_t snapped(float v, float m, float t, float scale, float offset, float limit)
{
    const float clip = v * m + t;
    const float window = std::fma(clip, scale, offset);
    float s = std::nearbyint((window - 0.5f) * 256.0f);
    if (std::isnan(s)) return std::numeric_limits<int64_t>::min();
    s = std::clamp(s, -1024.0f, limit);
    return static_cast<int64_t>(s);
}

int64_t floorDiv256(int64_t v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

// v / 2^shift rounded half to even, for shift from 1 to 63.
uint64_t roundedHalfToEven(uint64_t v, int shift)
{
    const uint64_t whole = v >> shift;
    const uint64_t rest = v & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    return whole + (rest > half || (rest == half && (whole & 1) != 0) ? 1 : 0);
}

}  // namespace

uint8_t colourByte(float c)
{
    // What the GL's conversion computes: c clamped to [0, 1], c * 255 in
    // float, then rounded half to even (0.9f * 255 is exactly 229.5 and
    // gives 230; rounding half up or rounding the exact product would be
    // wrong on many values). Done here on the float's bits in whole numbers,
    // so that the host's rounding mode, flush-to-zero, denormals-are-zero and
    // a build with -ffast-math all give the bytes of IEEE 754's default mode.
    const uint32_t bits = std::bit_cast<uint32_t>(c);
    constexpr uint32_t SIGN = 0x80000000u, EXPONENTS = 0x7F800000u, ONE = 0x3F800000u;
    if ((bits & SIGN) != 0 || bits == 0 || (bits & ~SIGN) > EXPONENTS) return 0;  // below 0, 0, NaN
    if (bits >= ONE) return 255;
    const int exponent = static_cast<int>(bits >> 23);
    // A subnormal c times 255 is below 2^-118: 0.
    if (exponent == 0) return 0;
    // c = significand * 2^(exponent - 150), the significand of 24 bits; its
    // product with 255 is exact in 32 bits.
    const uint64_t product = (uint64_t{bits & 0x7FFFFFu} | 0x800000u) * 255u;
    // The float product: 24 significant bits, rounded half to even. The
    // exact product has 31 or 32 bits.
    const int dropped = product >= (uint64_t{1} << 31) ? 8 : 7;
    const uint64_t kept = roundedHalfToEven(product, dropped) << dropped;
    // That float, kept * 2^(exponent - 150) with exponent - 150 from -149 to
    // -24, rounded half to even to a whole number.
    const int shift = 150 - exponent;
    if (shift > 40) return 0;  // below 2^-7
    return static_cast<uint8_t>(roundedHalfToEven(kept, shift));
}

namespace {

#if defined(__SSE2__) && !defined(FENNOWORT_NO_VECTOR)
// colourByte's three values at once with the float steps it stands for, in
// IEEE 754's default mode (the caller holds an IeeeDefaultMode, so no host
// mode reaches them): each clamped to [0, 1], NaN and -0 to +0 (max gives its
// second operand where either is NaN or both are zeros), times 255 rounded to
// float, then rounded half to even to a whole number. The same bytes as
// colourByte for every float.
uint32_t drawnColourInDefaultMode(const Cell& cell)
{
    // state[0..3]; state[3] is loaded and dropped.
    const __m128 values = _mm_loadu_ps(cell.state.data());
    const __m128 clamped = _mm_min_ps(_mm_max_ps(values, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i whole = _mm_cvtps_epi32(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)));
    // Each lane 0 to 255: bytes 0, 1, 2 hold state[0], state[1], state[2].
    const auto bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(whole, whole), whole)));
    return (bytes & 0xFFu) << 16 | (bytes & 0xFF00u) | (bytes >> 16 & 0xFFu);
}

// Keeps the MXCSR's exception flags as they were: the float steps above may
// raise some (invalid for a NaN, inexact) where colourByte, which works on
// the bits, raises none.
class FlagsKept {
public:
    FlagsKept() : csr_(_mm_getcsr()) {}
    ~FlagsKept() { _mm_setcsr(csr_); }
    FlagsKept(const FlagsKept&) = delete;
    FlagsKept& operator=(const FlagsKept&) = delete;

private:
    unsigned int csr_;
};
#else
uint32_t drawnColourInDefaultMode(const Cell& cell)
{
    return uint32_t{colourByte(cell.state[0])} << 16 | uint32_t{colourByte(cell.state[1])} << 8 | colourByte(cell.state[2]);
}

// Bits raise no exception flag.
struct FlagsKept {
    FlagsKept() {}
    ~FlagsKept() {}
    FlagsKept(const FlagsKept&) = delete;
    FlagsKept& operator=(const FlagsKept&) = delete;
};
#endif

}  // namespace

uint32_t drawnColour(const Cell& cell)
{
    const detail::IeeeDefaultMode mode;
    const FlagsKept flags;
    return drawnColourInDefaultMode(cell);
}

// The colours go into an open-addressed set with linear probing, at most
// half full; a drawn colour has 24 bits, so a slot holding NO_COLOUR is free.
// It counts what sorting the colours and counting the distinct ones does.
uint32_t countDrawnColours(const std::vector<Cell>& colony)
{
    constexpr uint32_t NO_COLOUR = UINT32_MAX;
    int bits = 4;
    while ((std::size_t{1} << bits) < 2 * colony.size()) ++bits;
    const uint32_t mask = (uint32_t{1} << bits) - 1;
    std::vector<uint32_t> slots(std::size_t{mask} + 1, NO_COLOUR);
    uint32_t count = 0;
    const detail::IeeeDefaultMode mode;
    const FlagsKept flags;
    for (const Cell& cell : colony) {
        const uint32_t colour = drawnColourInDefaultMode(cell);
        // Fibonacci hashing: the high bits of the product spread colours that
        // differ only in their low bits.
        uint32_t slot = (colour * 0x9E3779B1u) >> (32 - bits);
        while (slots[slot] != colour) {
            if (slots[slot] == NO_COLOUR) {
                slots[slot] = colour;
                ++count;
                break;
            }
            slot = (slot + 1) & mask;
        }
    }
    return count;
}

void renderColonyInto(Picture& picture, const std::vector<Cell>& colony, const ViewState& view, int width, int height)
{
    // The vertices' float steps as the default float mode computes them,
    // whatever mode the host is in.
    const detail::IeeeDefaultMode mode;
    width = std::clamp(width, 1, MAX_PICTURE_SIDE);
    height = std::clamp(height, 1, MAX_PICTURE_SIDE);
    picture.width = width;
    picture.height = height;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    picture.rgb.resize(rowBytes * static_cast<std::size_t>(height));

    uint8_t* const pixels = picture.rgb.data();
    const uint8_t clear[3] = {colourByte(CLEAR_COLOUR[0]), colourByte(CLEAR_COLOUR[1]), colourByte(CLEAR_COLOUR[2])};
    for (int x = 0; x < width; ++x) std::memcpy(pixels + static_cast<std::size_t>(x) * 3, clear, 3);
    for (int y = 1; y < height; ++y) std::memcpy(pixels + rowBytes * static_cast<std::size_t>(y), pixels, rowBytes);

    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const Projection p = projectionOf(view, w, h);
    // The viewport is the window's size: x = clip * W/2 + W/2; rows counted
    // from the top, y = clip * -H/2 + H/2.
    const float halfW = w / 2;
    const float halfH = h / 2;
    const float limitX = (w + 4) * 256.0f;
    const float limitY = (h + 4) * 256.0f;

    for (const Cell& cell : colony) {
        const auto quad = cellQuad(cell);
        const int64_t x0 = snapped(quad[0][0], p.m0, p.m12, halfW, halfW, limitX);
        const int64_t x1 = snapped(quad[2][0], p.m0, p.m12, halfW, halfW, limitX);
        const int64_t y0 = snapped(quad[0][1], p.m5, p.m13, -halfH, halfH, limitY);
        const int64_t y1 = snapped(quad[2][1], p.m5, p.m13, -halfH, halfH, limitY);
        if (x0 == std::numeric_limits<int64_t>::min() || x1 == std::numeric_limits<int64_t>::min() ||
            y0 == std::numeric_limits<int64_t>::min() || y1 == std::numeric_limits<int64_t>::min())
            continue;
        const int64_t left = std::min(x0, x1), right = std::max(x0, x1);
        const int64_t top = std::min(y0, y1), bottom = std::max(y0, y1);
        // The fill rule for the quad's two triangles, which meet on its
        // diagonal and so cover the same pixels as the whole rectangle:
        // pixels whose centre lies in [left, right) x [bottom, top) of GL's
        // window, whose rows count from the bottom. Counted from the top, as
        // here, the rows are (top, bottom]: a centre exactly on the square's
        // upper edge is left out and one on its lower edge is drawn, the
        // other way round from the columns. It shows wherever an edge lands
        // exactly on a pixel centre (zoom 3.7, for one).
        const int64_t firstColumn = std::max<int64_t>(0, -floorDiv256(-left));
        const int64_t endColumn = std::min<int64_t>(width, -floorDiv256(-right));
        const int64_t firstRow = std::max<int64_t>(0, floorDiv256(top) + 1);
        const int64_t endRow = std::min<int64_t>(height, floorDiv256(bottom) + 1);
        if (firstColumn >= endColumn || firstRow >= endRow) continue;

        const uint32_t rgb = drawnColour(cell);
        const uint8_t colour[3] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
        for (int64_t row = firstRow; row < endRow; ++row) {
            uint8_t* out = pixels + rowBytes * static_cast<std::size_t>(row) + static_cast<std::size_t>(firstColumn) * 3;
            for (int64_t column = firstColumn; column < endColumn; ++column, out += 3) {
                out[0] = colour[0];
                out[1] = colour[1];
                out[2] = colour[2];
            }
        }
    }
}

Picture renderColony(const std::vector<Cell>& colony, const ViewState& view, int width, int height)
{
    Picture picture;
    renderColonyInto(picture, colony, view, width, height);
    return picture;
}

namespace {

// `box` centred to the pixel in a width x height picture, `square` pixels a
// square.
Fit placed(const BoundingBox& box, int width, int height, int64_t square)
{
    Fit fit;
    fit.squarePixels = static_cast<int>(square);
    const auto floorHalf = [](int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    fit.left = static_cast<int>(floorHalf(width - square * box.width()));
    fit.top = static_cast<int>(floorHalf(height - square * box.height()));

    // zoom = square / 5 is not a binary fraction, so the float zoom and pan
    // put the box's edges a tiny way off whole pixels; an edge is half a
    // pixel from the nearest pixel centre, so that changes no pixel.
    fit.view.zoom = static_cast<float>(static_cast<double>(square) / CELL_PIXELS);
    const double zoom = fit.view.zoom;
    fit.view.panX = static_cast<float>((fit.left - width / 2.0) / zoom - static_cast<double>(CELL_PIXELS * int64_t{box.minX}));
    fit.view.panY = static_cast<float>((fit.top - height / 2.0) / zoom - static_cast<double>(CELL_PIXELS * int64_t{box.minY}));
    return fit;
}

}  // namespace

Fit fitView(const std::vector<Cell>& colony, int width, int height)
{
    const detail::IeeeDefaultMode mode;
    if (colony.empty()) {
        Fit fit;
        fit.squarePixels = 1;
        return fit;
    }
    const BoundingBox box = boundingBox(colony);
    const int64_t columns = box.width() + 2 * FIT_MARGIN_SQUARES;
    const int64_t rows = box.height() + 2 * FIT_MARGIN_SQUARES;
    return placed(box, width, height, std::max<int64_t>(1, std::min(width / columns, height / rows)));
}

std::optional<Fit> fitViewAtScale(const std::vector<Cell>& colony, int width, int height, int squarePixels)
{
    const detail::IeeeDefaultMode mode;
    BoundingBox box = boundingBox(colony);
    if (colony.empty()) box = BoundingBox{0, 0, 0, 0};
    const int64_t square = std::max(1, squarePixels);
    if (box.width() * square > width || box.height() * square > height) return std::nullopt;
    return placed(box, width, height, square);
}

void enlargeInto(Picture& to, const Picture& from, int factor)
{
    to.width = from.width * factor;
    to.height = from.height * factor;
    const std::size_t rowBytes = static_cast<std::size_t>(to.width) * 3;
    to.rgb.resize(rowBytes * static_cast<std::size_t>(to.height));
    // Each row of `from` is widened once, then copied to the factor - 1 rows below it.
    for (int y = 0; y < from.height; ++y) {
        uint8_t* row = to.rgb.data() + rowBytes * static_cast<std::size_t>(y) * static_cast<std::size_t>(factor);
        const uint8_t* source = from.at(0, y);
        for (int x = 0; x < from.width; ++x, source += 3)
            for (int k = 0; k < factor; ++k) std::memcpy(row + (static_cast<std::size_t>(x) * factor + k) * 3, source, 3);
        for (int k = 1; k < factor; ++k) std::memcpy(row + rowBytes * static_cast<std::size_t>(k), row, rowBytes);
    }
}

}  // namespace fennowort

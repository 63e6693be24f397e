#include "measures/measures.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace fennowort {

namespace {

// The colony's bounding box as a bitmap, one byte a square, rows from the
// smallest y. A run's colony lies within 201 x 201 squares; a box larger than
// any run can make (two cells at the ends of the 32-bit range) is refused
// rather than allocated.
struct Shape {
    int64_t minX = 0, minY = 0;
    int64_t width = 0, height = 0;
    std::vector<uint8_t> occupied;

    explicit Shape(const std::vector<Cell>& colony)
    {
        if (colony.empty()) return;
        int64_t maxX = colony[0].x, maxY = colony[0].y;
        minX = maxX;
        minY = maxY;
        for (const Cell& cell : colony) {
            minX = std::min<int64_t>(minX, cell.x);
            maxX = std::max<int64_t>(maxX, cell.x);
            minY = std::min<int64_t>(minY, cell.y);
            maxY = std::max<int64_t>(maxY, cell.y);
        }
        width = maxX - minX + 1;
        height = maxY - minY + 1;
        constexpr int64_t MAX_SQUARES = int64_t{1} << 26;
        if (width > MAX_SQUARES / height)
            throw std::length_error("a colony whose bounding box is " + std::to_string(width) + " x " +
                                    std::to_string(height) + " squares is too large to measure");
        occupied.assign(static_cast<size_t>(width * height), 0);
        for (const Cell& cell : colony) occupied[index(cell.x - minX, cell.y - minY)] = 1;
    }

    size_t index(int64_t u, int64_t v) const { return static_cast<size_t>(v * width + u); }
};

uint32_t symmetryOf(const std::vector<Cell>& colony, const Shape& shape)
{
    const int64_t w = shape.width, h = shape.height;
    uint64_t best = 0;
    // How many cells the symmetry `map` sends to a square that holds a cell;
    // `map` takes the square (u, v) of the box to its image.
    auto count = [&](auto map) {
        uint64_t kept = 0;
        for (const Cell& cell : colony) {
            const auto [u, v] = map(cell.x - shape.minX, cell.y - shape.minY);
            kept += shape.occupied[shape.index(u, v)];
        }
        best = std::max(best, kept);
    };
    using Square = std::array<int64_t, 2>;
    // Any box: the two mirrors and the half turn.
    count([&](int64_t u, int64_t v) { return Square{w - 1 - u, v}; });
    count([&](int64_t u, int64_t v) { return Square{u, h - 1 - v}; });
    count([&](int64_t u, int64_t v) { return Square{w - 1 - u, h - 1 - v}; });
    // Only where w == h: the quarter turns and the diagonals.
    if (w == h) {
        count([&](int64_t u, int64_t v) { return Square{w - 1 - v, u}; });
        count([&](int64_t u, int64_t v) { return Square{v, w - 1 - u}; });
        count([&](int64_t u, int64_t v) { return Square{v, u}; });
        count([&](int64_t u, int64_t v) { return Square{w - 1 - v, w - 1 - u}; });
    }
    // floor(1000 * count / cells) grows with count, so the largest count gives the value.
    return static_cast<uint32_t>(best * 1000 / colony.size());
}

uint32_t lzPhrasesOf(const Shape& shape)
{
    // The phrases as a binary trie: node 0 is the empty phrase, and each
    // phrase is its parent's phrase and one more bit. A child index of 0
    // means no such phrase yet (node 0 is nobody's child).
    std::vector<std::array<uint32_t, 2>> trie(1, {0, 0});
    uint32_t phrases = 0;
    uint32_t at = 0;
    for (const uint8_t bit : shape.occupied) {
        if (const uint32_t next = trie[at][bit]) {
            at = next;
            continue;
        }
        trie[at][bit] = static_cast<uint32_t>(trie.size());
        trie.push_back({0, 0});
        ++phrases;
        at = 0;
    }
    // A last phrase that repeats an earlier one.
    if (at != 0) ++phrases;
    return phrases;
}

}  // namespace

uint32_t symmetry(const std::vector<Cell>& colony)
{
    if (colony.empty()) return 0;
    return symmetryOf(colony, Shape(colony));
}

uint32_t lzPhrases(const std::vector<Cell>& colony)
{
    if (colony.empty()) return 0;
    return lzPhrasesOf(Shape(colony));
}

ShapeMeasures shapeMeasures(const std::vector<Cell>& colony)
{
    if (colony.empty()) return {};
    const Shape shape(colony);
    return {symmetryOf(colony, shape), lzPhrasesOf(shape)};
}

void GrowthLog::observe(const World& w)
{
    const uint64_t cells = w.cellCount();
    if (points_.empty() || w.tickCount <= 0 || w.tickCount < points_.back().tick) {
        points_.assign(1, Point{w.tickCount, cells});
        return;
    }
    if (cells > points_.back().cells) points_.push_back(Point{w.tickCount, cells});
}

int32_t GrowthLog::half() const
{
    if (points_.empty()) return 0;
    const uint64_t wanted = (points_.back().cells + 1) / 2;
    // The sizes rise from point to point: the first point that holds enough.
    const auto first = std::partition_point(points_.begin(), points_.end(),
                                            [&](const Point& p) { return p.cells < wanted; });
    return first->tick;
}

}  // namespace fennowort

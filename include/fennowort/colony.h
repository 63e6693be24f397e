// Cells, the random source and the factory of fresh cells.
//
// Everything here is plain data and free functions. The generator is passed
// in explicitly, so any number of worlds (fennowort/world.h) can run side by side.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <vector>

namespace fennowort {

inline constexpr int STATE_SIZE = 6;
inline constexpr int32_t INITIAL_GENERATIONS = 100;
inline constexpr int32_t SEED_X = 180;
inline constexpr int32_t SEED_Y = 100;

/// a + b on 32-bit integers, wrapping at the ends of the range instead of
/// overflowing: for coordinates, counters and the pace setting.
constexpr int32_t wrappingAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

/// One 64-bit key per square of the grid, for hash maps of squares.
constexpr uint64_t squareKey(int32_t x, int32_t y)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

/// One occupied square of the grid. A plain value: copying a cell copies its
/// state values.
struct Cell {
    std::array<float, STATE_SIZE> state{};  // [0..2] are red, green, blue
    int32_t x = 0;
    int32_t y = 0;
    bool hasDivided = false;  // set by a Divide action, cleared at the start of every turn
    int32_t generationsLeft = 0;

    bool operator==(const Cell&) const = default;
};

/// The smallest block of squares that holds every cell of a list; for an
/// empty list width() and height() are 0.
struct BoundingBox {
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = -1;
    int32_t maxY = -1;

    int64_t width() const { return int64_t{maxX} - minX + 1; }
    int64_t height() const { return int64_t{maxY} - minY + 1; }
};

BoundingBox boundingBox(const std::vector<Cell>& cells);

/// The 15-bit linear congruential generator that the C standard gives as the
/// example implementation of rand/srand: state 1 before seeding, draws in
/// 0..32767. From state 1 its first draws are 16838, 5758, 10113, 17515, 31051.
class Random {
public:
    static constexpr int32_t MAX = 32767;
    /// One step: state = state * MULTIPLIER + INCREMENT, wrapping mod 2^32;
    /// the value drawn is valueOf(the new state).
    static constexpr uint32_t MULTIPLIER = 1103515245u;
    static constexpr uint32_t INCREMENT = 12345u;
    static constexpr int32_t valueOf(uint32_t state) { return static_cast<int32_t>((state / 65536u) % 32768u); }

    constexpr Random() = default;
    constexpr explicit Random(uint32_t seedValue) : next_(seedValue) {}

    constexpr void seed(uint32_t seedValue) { next_ = seedValue; }

    /// The next value, uniformly in 0..MAX.
    constexpr int32_t draw()
    {
        next_ = next_ * MULTIPLIER + INCREMENT;  // unsigned: wraps mod 2^32
        return valueOf(next_);
    }

    constexpr uint32_t state() const { return next_; }

private:
    uint32_t next_ = 1;
};

/// A source of generator values in 0..Random::MAX: the generator itself, or a
/// stand-in (a fuzzer's bytes) for code that must draw as the generator does.
template <typename Source>
concept DrawSource = requires(Source& source) {
    { source.draw() } -> std::same_as<int32_t>;
};

/// An integer draw below n (n > 0): takes one value r and returns r mod n.
template <DrawSource Source>
int32_t drawBelow(Source& random, int32_t n)
{
    return random.draw() % n;
}

/// Takes one value r and returns (r / 32767) * (hi - lo) + lo, computed in
/// double precision in exactly that order, rounded to the nearest float.
/// A draw of 0 gives lo and a draw of 32767 gives hi.
template <DrawSource Source>
float uniform(Source& random, float lo, float hi)
{
    const double unit = static_cast<double>(random.draw()) / static_cast<double>(Random::MAX);
    return static_cast<float>(unit * (static_cast<double>(hi) - static_cast<double>(lo)) +
                              static_cast<double>(lo));
}

/// A fresh cell: six uniform(0, 1) draws into state[0..5] in order (exactly six
/// draws), hasDivided clear, generationsLeft = INITIAL_GENERATIONS. The position
/// is (0, 0); callers set it. Draws in IEEE 754's default float mode whatever
/// the caller's, and gives the caller's back.
Cell randomCell(Random& random);

}  // namespace fennowort

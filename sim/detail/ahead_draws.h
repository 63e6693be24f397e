// AheadDraws: the generator's draws, made a block at a time. Private to the
// core.
//
// Each draw of the generator multiplies its state and adds to it, so a long
// run of draws (a genome takes about 1,500) is a chain in which every step
// waits for the one before. But k steps from state s land on A(k) * s + C(k)
// (mod 2^32), with A(k) and C(k) fixed, so the next BLOCK states follow from
// the current one each on its own, side by side. The values and their order
// are exactly those of Random::draw, one after the other; finish() leaves the
// generator where that many draws of its own would have. Only buildGenome
// draws this way: its real draws are those of randomRule (see uniform below).
#pragma once

#include <array>
#include <cstdint>

#include "fennowort/colony.h"

namespace fennowort::detail {

// The generator's state k steps on from s is multiplier[k] * s +
// increment[k], for k up to `Steps`.
template <int Steps>
struct GeneratorJumps {
    std::array<uint32_t, Steps + 1> multiplier{};
    std::array<uint32_t, Steps + 1> increment{};

    constexpr GeneratorJumps()
    {
        multiplier[0] = 1;
        for (int k = 1; k <= Steps; ++k) {
            multiplier[k] = multiplier[k - 1] * Random::MULTIPLIER;
            increment[k] = increment[k - 1] * Random::MULTIPLIER + Random::INCREMENT;
        }
    }
};

class AheadDraws {
public:
    static constexpr int BLOCK = 64;

    explicit AheadDraws(Random& random) : random_(random), base_(random.state()) { fill(); }
    AheadDraws(const AheadDraws&) = delete;
    AheadDraws& operator=(const AheadDraws&) = delete;

    /// The next value, as random.draw() would give it.
    int32_t draw()
    {
        if (used_ == BLOCK) [[unlikely]]
            next();
        return values_[used_++];
    }

    /// Sets the generator to the state that the draws so far leave it in.
    void finish() { random_.seed(JUMPS.multiplier[used_] * base_ + JUMPS.increment[used_]); }

private:

    [[gnu::noinline]] void next()
    {
        base_ = JUMPS.multiplier[BLOCK] * base_ + JUMPS.increment[BLOCK];
        fill();
    }

    void fill()
    {
        for (int k = 0; k < BLOCK; ++k)
            values_[k] = Random::valueOf(JUMPS.multiplier[k + 1] * base_ + JUMPS.increment[k + 1]);
        used_ = 0;
    }

    static constexpr GeneratorJumps<BLOCK> JUMPS{};

    Random& random_;
    uint32_t base_;  // the state before values_[0]
    int used_ = 0;
    std::array<int32_t, BLOCK> values_{};
};

/// (r / 32767) * (hi - lo) + lo with the division turned into a multiply by
/// 1 / 32767, in double precision, rounded to the nearest float. For some r
/// the double differs from uniform's in its last bit, yet for every r in
/// 0..32767 and each pair (lo, hi) that randomRule draws with ((0, 1),
/// (-0.05, 0.05), (0.95, 1.05) and (0, 0.1)) the float is uniform's to the
/// bit, in IEEE 754's default float mode (tests/genome_test.cpp tries every
/// r). Only for those pairs.
inline float uniformByReciprocal(int32_t r, float lo, float hi)
{
    constexpr double reciprocal = 1.0 / static_cast<double>(Random::MAX);
    const double unit = static_cast<double>(r) * reciprocal;
    return static_cast<float>(unit * (static_cast<double>(hi) - static_cast<double>(lo)) + static_cast<double>(lo));
}

/// uniform() for the draws of randomRule from AheadDraws (found by
/// argument-dependent lookup ahead of the general template): the same values
/// for its four pairs of bounds, without a division.
inline float uniform(AheadDraws& draws, float lo, float hi) { return uniformByReciprocal(draws.draw(), lo, hi); }

}  // namespace fennowort::detail

// Exact products of two 64-bit numbers, in every build: a 32-bit one has no
// 128-bit integer type.
#pragma once

#include <compare>
#include <cstdint>

namespace fennowort {

/// a * b as its high and low 64 bits; compared as the whole number.
struct WideProduct {
    uint64_t high = 0;
    uint64_t low = 0;
    auto operator<=>(const WideProduct&) const = default;
};

inline WideProduct wideProduct(uint64_t a, uint64_t b)
{
    // Long multiplication in 32-bit digits.
    const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    const uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const uint64_t lowLow = aLow * bLow;
    const uint64_t highLow = aHigh * bLow;
    const uint64_t lowHigh = aLow * bHigh;
    const uint64_t middle = (lowLow >> 32) + (highLow & 0xFFFFFFFFu) + (lowHigh & 0xFFFFFFFFu);
    return {aHigh * bHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32), (middle << 32) | (lowLow & 0xFFFFFFFFu)};
}

}  // namespace fennowort

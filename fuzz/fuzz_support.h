// What the fuzz targets share: turning fuzzer bytes into values that the
// generator can produce, and stopping loudly when an invariant breaks.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fennowort/check.h"
#include "fennowort/world.h"
#include "testkit/scenarios.h"

namespace fennowort::fuzz {

/// Generator values taken from the fuzzer's bytes: a DrawSource, so that the
/// core's own drawing code (randomRule, uniform) runs on them.
struct FuzzedDraws {
    FuzzedDataProvider& data;
    int32_t draw() { return data.ConsumeIntegralInRange<int32_t>(0, Random::MAX); }
};

/// uniform(lo, hi) for a generator value taken from the bytes: exactly the
/// floats that a real draw can give, both ends included.
inline float uniformFrom(FuzzedDataProvider& data, float lo, float hi)
{
    FuzzedDraws draws{data};
    return uniform(draws, lo, hi);
}

/// Prints `what` and aborts, which the fuzzer reports as a crash with the input.
[[noreturn]] inline void fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

/// Aborts unless the between-ticks invariants hold (fennowort/check.h).
inline void requireInvariants(const World& w, const char* after)
{
    const std::string broken = brokenInvariant(w);
    if (!broken.empty()) fail(std::string("after ") + after + ": " + broken);
}

}  // namespace fennowort::fuzz

#include <gtest/gtest.h>

#include <cfenv>

#include "fennowort/tick.h"
#include "fennowort/world.h"
#include "testkit/scenarios.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define FENNOWORT_TEST_MXCSR 1
#else
#define FENNOWORT_TEST_MXCSR 0
#endif

namespace fennowort {
namespace {

#if FENNOWORT_TEST_MXCSR
constexpr unsigned int FLUSH_TO_ZERO = 0x8000;
constexpr unsigned int DENORMALS_ARE_ZERO = 0x0040;
constexpr unsigned int MXCSR_FLAGS = 0x3F;

// A host's float mode, set for the life of the object and undone after.
class HostMode {
public:
    HostMode(unsigned int orBits, int rounding) : saved_(_mm_getcsr()), savedRounding_(std::fegetround())
    {
        std::fesetround(rounding);
        _mm_setcsr(_mm_getcsr() | orBits);
    }
    ~HostMode()
    {
        _mm_setcsr(saved_);
        std::fesetround(savedRounding_);
    }

private:
    unsigned int saved_;
    int savedRounding_;
};

// Whatever mode the host computes in, a run from start-up is the one of the
// default mode, and the host's mode is there again after every call.
TEST(FloatMode, TheHostsModeChangesNeitherTheRunNorItself)
{
    World plain = testkit::startedWorld(2024);
    for (int i = 0; i < 400; ++i) tick(plain);

    struct Case {
        const char* name;
        unsigned int bits;
        int rounding;
    };
    const Case cases[] = {
        {"flush-to-zero and denormals-are-zero", FLUSH_TO_ZERO | DENORMALS_ARE_ZERO, FE_TONEAREST},
        {"round upward", 0, FE_UPWARD},
        {"round downward", 0, FE_DOWNWARD},
        {"round toward zero", FLUSH_TO_ZERO, FE_TOWARDZERO},
    };
    for (const Case& c : cases) {
        const HostMode host(c.bits, c.rounding);
        const unsigned int mode = _mm_getcsr() & ~MXCSR_FLAGS;
        World w = testkit::startedWorld(2024);
        EXPECT_EQ(_mm_getcsr() & ~MXCSR_FLAGS, mode) << c.name << ": start-up";
        for (int i = 0; i < 400; ++i) tick(w);
        EXPECT_EQ(_mm_getcsr() & ~MXCSR_FLAGS, mode) << c.name << ": tick";
        EXPECT_EQ(testkit::worldHash(w), testkit::worldHash(plain)) << c.name;
    }
}

#ifdef FENNOWORT_FAST_MATH_HOST
// Linked with -ffast-math, this binary starts with flush-to-zero and
// denormals-are-zero on, as any such host does: the golden runs beside this
// test are run in that mode.
TEST(FloatMode, ThisHostStartsInTheFastMathMode)
{
    EXPECT_EQ(_mm_getcsr() & (FLUSH_TO_ZERO | DENORMALS_ARE_ZERO), FLUSH_TO_ZERO | DENORMALS_ARE_ZERO);
}
#endif
#endif

}  // namespace
}  // namespace fennowort

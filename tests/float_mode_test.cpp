#include <gtest/gtest.h>

#include "fennowort/tick.h"
#include "fennowort/world.h"
#include "testkit/host_mode.h"
#include "testkit/scenarios.h"

namespace fennowort {
namespace {

#if FENNOWORT_TEST_MXCSR
using testkit::DENORMALS_ARE_ZERO;
using testkit::FLUSH_TO_ZERO;
using testkit::MXCSR_FLAGS;

// Whatever mode the host computes in, a run from start-up is the one of the
// default mode, and the host's mode is there again after every call.
TEST(FloatMode, TheHostsModeChangesNeitherTheRunNorItself)
{
    World plain = testkit::startedWorld(2024);
    for (int i = 0; i < 400; ++i) tick(plain);

    for (const testkit::HostModeCase& c : testkit::HOST_MODES) {
        const testkit::HostMode host(c.bits, c.rounding);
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

// A host's float mode for a test: set for the life of the object, then
// undone. Where the processor has no MXCSR, only the rounding mode is set.
#pragma once

#include <cfenv>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define FENNOWORT_TEST_MXCSR 1
#else
#define FENNOWORT_TEST_MXCSR 0
#endif

namespace fennowort::testkit {

inline constexpr unsigned int FLUSH_TO_ZERO = 0x8000;
inline constexpr unsigned int DENORMALS_ARE_ZERO = 0x0040;
inline constexpr unsigned int MXCSR_FLAGS = 0x3F;

class HostMode {
public:
    /// The current mode with the MXCSR bits `orBits` set and `rounding`.
    HostMode(unsigned int orBits, int rounding) : savedRounding_(std::fegetround())
    {
        std::fesetround(rounding);
#if FENNOWORT_TEST_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(_mm_getcsr() | orBits);
#else
        static_cast<void>(orBits);
#endif
    }
    ~HostMode()
    {
#if FENNOWORT_TEST_MXCSR
        _mm_setcsr(saved_);
#endif
        std::fesetround(savedRounding_);
    }
    HostMode(const HostMode&) = delete;
    HostMode& operator=(const HostMode&) = delete;

private:
    int savedRounding_;
#if FENNOWORT_TEST_MXCSR
    unsigned int saved_ = 0;
#endif
};

/// The modes a host may compute in, other than the default.
struct HostModeCase {
    const char* name;
    unsigned int bits;
    int rounding;
};
inline constexpr HostModeCase HOST_MODES[] = {
    {"flush-to-zero and denormals-are-zero", FLUSH_TO_ZERO | DENORMALS_ARE_ZERO, FE_TONEAREST},
    {"round upward", 0, FE_UPWARD},
    {"round downward", 0, FE_DOWNWARD},
    {"round toward zero", FLUSH_TO_ZERO, FE_TOWARDZERO},
};

}  // namespace fennowort::testkit

// IeeeDefaultMode: the float mode in which the core computes, whatever the
// host set.
//
// A host can change how floats are computed for the whole thread: a program
// linked with -ffast-math starts with flush-to-zero and denormals-are-zero on
// (GCC's start-up code), fesetround changes the rounding, and a 32-bit build
// may run the x87 unit at another precision. Any of these changes a run:
// with flush-to-zero a tiny state value becomes 0. The tick and every draw
// therefore run in IEEE 754's default mode: round to nearest, subnormals kept,
// every exception masked, and on x87 double precision, which is what the
// core's double steps are written for. The host's mode comes back when the
// core returns.
//
// What it costs: one read and one write of the control register on the way
// in and one write on the way out (tens of cycles; bench/tick_bench.cpp
// measures it against a tick).
#pragma once

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#define FENNOWORT_MXCSR 1
#include <xmmintrin.h>
#elif defined(__wasm__)
// WebAssembly has one float mode, the default: nothing to read or set.
#define FENNOWORT_MXCSR 0
#define FENNOWORT_ONE_FLOAT_MODE 1
#else
#define FENNOWORT_MXCSR 0
#include <cfenv>
#endif

namespace fennowort::detail {

class IeeeDefaultMode {
public:
    /// MXCSR with every exception masked, round to nearest, flush-to-zero and
    /// denormals-are-zero off, no exception flag set.
    static constexpr unsigned int MXCSR = 0x1F80;
    /// MXCSR's sticky exception flags, which say what happened, not how to compute.
    static constexpr unsigned int MXCSR_FLAGS = 0x3F;
    /// The x87 control word with every exception masked, round to nearest
    /// and 53-bit (double) precision.
    static constexpr unsigned short X87 = 0x027F;
    /// The same with 64-bit (extended) precision: the x87 default, which
    /// glibc's code on x86-64 is written for.
    static constexpr unsigned short X87_EXTENDED = 0x037F;

    IeeeDefaultMode() noexcept
    {
#if FENNOWORT_MXCSR
        host_ = _mm_getcsr();
        if ((host_ & ~MXCSR_FLAGS) != MXCSR) _mm_setcsr(MXCSR);
#elif defined(FENNOWORT_ONE_FLOAT_MODE)
#else
        std::fegetenv(&hostEnv_);
        std::fesetenv(FE_DFL_ENV);
#endif
#if defined(__i386__)
        __asm__ volatile("fnstcw %0" : "=m"(hostX87_));
        if (hostX87_ != X87) __asm__ volatile("fldcw %0" : : "m"(X87));
#endif
    }

    ~IeeeDefaultMode()
    {
#if FENNOWORT_MXCSR
        // A host whose mode was the default keeps the flags that the core
        // raised, as if it had computed itself; any other gets its own back.
        if ((host_ & ~MXCSR_FLAGS) != MXCSR) _mm_setcsr(host_);
#elif defined(FENNOWORT_ONE_FLOAT_MODE)
#else
        std::fesetenv(&hostEnv_);
#endif
#if defined(__i386__)
        if (hostX87_ != X87) __asm__ volatile("fldcw %0" : : "m"(hostX87_));
#endif
    }

    IeeeDefaultMode(const IeeeDefaultMode&) = delete;
    IeeeDefaultMode& operator=(const IeeeDefaultMode&) = delete;

private:
#if FENNOWORT_MXCSR
    unsigned int host_;
#elif defined(FENNOWORT_ONE_FLOAT_MODE)
#else
    std::fenv_t hostEnv_;
#endif
#if defined(__i386__)
    unsigned short hostX87_;
#endif
};

/// IeeeDefaultMode for calls into the C library: on x86-64, where the core
/// leaves the x87 unit alone, glibc still prints and converts numbers in the
/// rounding mode of the x87 control word, so that is set as well.
class IeeeDefaultLibraryMode {
public:
    IeeeDefaultLibraryMode() noexcept
    {
#if defined(__x86_64__)
        __asm__ volatile("fnstcw %0" : "=m"(hostX87_));
        if (hostX87_ != IeeeDefaultMode::X87_EXTENDED) __asm__ volatile("fldcw %0" : : "m"(IeeeDefaultMode::X87_EXTENDED));
#endif
    }
    ~IeeeDefaultLibraryMode()
    {
#if defined(__x86_64__)
        if (hostX87_ != IeeeDefaultMode::X87_EXTENDED) __asm__ volatile("fldcw %0" : : "m"(hostX87_));
#endif
    }
    IeeeDefaultLibraryMode(const IeeeDefaultLibraryMode&) = delete;
    IeeeDefaultLibraryMode& operator=(const IeeeDefaultLibraryMode&) = delete;

private:
    IeeeDefaultMode mode_;
#if defined(__x86_64__)
    unsigned short hostX87_;
#endif
};

}  // namespace fennowort::detail

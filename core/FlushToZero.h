// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define MOSSGARDEN_FLOAT_MODE_MXCSR 1
#elif defined(__aarch64__)
#define MOSSGARDEN_FLOAT_MODE_FPCR 1
#endif

// The calling thread's floating-point control register: MXCSR on x86, FPCR
// on AArch64 (0 where there is neither). Tests and benchmarks save it before
// they change the mode and put it back afterwards.
inline unsigned long floatingPointMode()
{
#if defined(MOSSGARDEN_FLOAT_MODE_MXCSR)
    return _mm_getcsr();
#elif defined(MOSSGARDEN_FLOAT_MODE_FPCR)
    unsigned long control;
    __asm__ volatile("mrs %0, fpcr" : "=r"(control));
    return control;
#else
    return 0;
#endif
}

inline void setFloatingPointMode(unsigned long mode)
{
#if defined(MOSSGARDEN_FLOAT_MODE_MXCSR)
    _mm_setcsr(static_cast<unsigned>(mode));
#elif defined(MOSSGARDEN_FLOAT_MODE_FPCR)
    __asm__ volatile("msr fpcr, %0" : : "r"(mode));
#else
    (void)mode;
#endif
}

// The bit that flushes subnormal results to zero: x86's FTZ, AArch64's FZ.
// AArch64's FZ also reads subnormal operands as zero, as x86's separate
// denormals-are-zero bit does.
#if defined(MOSSGARDEN_FLOAT_MODE_MXCSR)
constexpr unsigned long kFlushToZeroBit = 0x8000u;
constexpr unsigned long kDenormalsAreZeroBit = 0x0040u;
#elif defined(MOSSGARDEN_FLOAT_MODE_FPCR)
constexpr unsigned long kFlushToZeroBit = 1ul << 24;
constexpr unsigned long kDenormalsAreZeroBit = 1ul << 24;
#else
constexpr unsigned long kFlushToZeroBit = 0;
constexpr unsigned long kDenormalsAreZeroBit = 0;
#endif

// Sets the calling thread's flush-to-zero mode for single-precision results
// (x86's denormals-are-zero is left alone). It is never restored: the host's
// audio thread stays in this mode from the first block on.
inline void enableFlushToZero() { setFloatingPointMode(floatingPointMode() | kFlushToZeroBit); }

// Gradual underflow again, with neither bit set, as a host thread may run.
inline void clearFlushToZero() { setFloatingPointMode(floatingPointMode() & ~(kFlushToZeroBit | kDenormalsAreZeroBit)); }

inline bool flushToZeroIsSet() { return (floatingPointMode() & kFlushToZeroBit) != 0; }

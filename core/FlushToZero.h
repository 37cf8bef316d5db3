// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#define MOSSGARDEN_FLOAT_CONTROL_SSE 1
#include <xmmintrin.h>
#elif defined(__aarch64__)
#define MOSSGARDEN_FLOAT_CONTROL_AARCH64 1
#endif

// The calling thread's floating-point control register: MXCSR on x86, FPCR
// on aarch64. Elsewhere there is none to touch and both do nothing.
namespace floatcontrol {

#if defined(MOSSGARDEN_FLOAT_CONTROL_SSE)
// Bit 15 of MXCSR; denormals-are-zero (bit 6) is a separate bit, left alone.
inline constexpr std::uint64_t kFlushToZero = 0x8000u;
inline constexpr std::uint64_t kDenormalsAreZero = 0x0040u;
inline std::uint64_t read() { return _mm_getcsr(); }
inline void write(std::uint64_t value) { _mm_setcsr(static_cast<unsigned>(value)); }
#elif defined(MOSSGARDEN_FLOAT_CONTROL_AARCH64)
// FPCR.FZ, bit 24: flushes subnormal inputs and results alike, so it is
// also the bit that reads subnormal operands as zero.
inline constexpr std::uint64_t kFlushToZero = std::uint64_t{1} << 24;
inline constexpr std::uint64_t kDenormalsAreZero = kFlushToZero;
inline std::uint64_t read()
{
    std::uint64_t value;
    __asm__ volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}
inline void write(std::uint64_t value) { __asm__ volatile("msr fpcr, %0" : : "r"(value) : "memory"); }
#else
inline constexpr std::uint64_t kFlushToZero = 0;
inline constexpr std::uint64_t kDenormalsAreZero = 0;
inline std::uint64_t read() { return 0; }
inline void write(std::uint64_t) {}
#endif

// Gradual underflow, with flush-to-zero and denormals-are-zero off, as a
// host's thread may call a plug-in (the loader's hosts and the tests).
inline void clearFlushToZero() { write(read() & ~(kFlushToZero | kDenormalsAreZero)); }
inline bool flushToZeroIsSet() { return (read() & kFlushToZero) != 0; }

}  // namespace floatcontrol

// Sets the calling thread's flush-to-zero mode for single-precision results,
// and never restores it: the VST 2.4 edition's audio thread stays in this
// mode from the first block on.
inline void enableFlushToZero() { floatcontrol::write(floatcontrol::read() | floatcontrol::kFlushToZero); }

// Flush-to-zero for the lifetime of the object, then the calling thread's
// mode as it was: a host runs other plug-ins on the same thread after ours,
// and they must find the mode the host chose. The register is written only
// when the mode has to change, so a host that keeps flush-to-zero on pays
// one read per block.
class FlushToZeroScope {
public:
    FlushToZeroScope() : fSaved(floatcontrol::read())
    {
        if ((fSaved & floatcontrol::kFlushToZero) == 0) floatcontrol::write(fSaved | floatcontrol::kFlushToZero);
    }
    ~FlushToZeroScope()
    {
        if ((fSaved & floatcontrol::kFlushToZero) == 0) floatcontrol::write(fSaved);
    }

    FlushToZeroScope(const FlushToZeroScope&) = delete;
    FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

private:
    std::uint64_t fSaved;
};

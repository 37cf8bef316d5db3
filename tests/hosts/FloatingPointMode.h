// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The modes a host's audio thread may be in when it calls a plug-in, for
// tests that the plug-in hands the thread back in the same mode, and the
// calls with which tests set and read flush-to-zero. The register is the
// one core/FlushToZero.h names: MXCSR on x86, FPCR on AArch64.

#include <cstdint>

#include "FlushToZero.h"

// The calling thread's mode without the sticky exception flags that any
// arithmetic may raise (MXCSR bits 0 to 5; AArch64 keeps them apart, in
// FPSR): what is left is the mode a host sets.
inline std::uint64_t floatingPointMode()
{
#if defined(__aarch64__)
    return floatcontrol::read();
#else
    return floatcontrol::read() & ~std::uint64_t{0x3F};
#endif
}

struct HostMode {
    const char* fName;
    std::uint64_t fMode;  // as floatingPointMode() reads it
    bool fRoundsToNearest;
};

// All exceptions masked in each, as every host runs audio.
#if defined(__aarch64__)
// FPCR: FZ is bit 24, the rounding mode bits 22 and 23, default NaN bit 25.
inline constexpr HostMode kHostModes[] = {
    {"the processor's default", 0x0000000u, true},
    {"flush-to-zero", 0x1000000u, true},
    {"flush-to-zero, rounding toward zero", 0x1C00000u, false},
    {"rounding upward", 0x0400000u, false},
    {"default NaN", 0x2000000u, true},
};
#else
inline constexpr HostMode kHostModes[] = {
    {"the processor's default", 0x1F80u, true},
    {"denormals-are-zero alone", 0x1FC0u, true},
    {"flush-to-zero and denormals-are-zero", 0x9FC0u, true},
    {"flush-to-zero, rounding toward zero", 0xFF80u, false},
    {"rounding upward", 0x5F80u, false},
};
#endif

// Puts the calling thread in a mode for the lifetime of the object, then
// back in the one it had.
class ScopedHostMode {
public:
    explicit ScopedHostMode(std::uint64_t mode) : fSaved(floatcontrol::read()) { floatcontrol::write(mode); }
    ~ScopedHostMode() { floatcontrol::write(fSaved); }
    ScopedHostMode(const ScopedHostMode&) = delete;
    ScopedHostMode& operator=(const ScopedHostMode&) = delete;

private:
    std::uint64_t fSaved;
};

using floatcontrol::clearFlushToZero;
using floatcontrol::flushToZeroIsSet;

// The calling thread's whole register with flush-to-zero as asked and
// denormals-are-zero off, for ScopedHostMode.
inline std::uint64_t modeWithFlushToZero(bool on)
{
    const std::uint64_t cleared =
        floatcontrol::read() & ~(floatcontrol::kFlushToZero | floatcontrol::kDenormalsAreZero);
    return on ? cleared | floatcontrol::kFlushToZero : cleared;
}

// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The modes a host's audio thread may be in when it calls a plug-in, for
// tests that the plug-in hands the thread back in the same mode.

#include <xmmintrin.h>

// The calling thread's MXCSR without its sticky exception flags (bits 0 to
// 5), which any arithmetic may raise: what is left is the mode a host sets.
inline unsigned floatingPointMode() { return _mm_getcsr() & ~0x3Fu; }

struct HostMode {
    const char* fName;
    unsigned fMxcsr;
};

// All exceptions masked in each, as every host runs audio.
inline constexpr HostMode kHostModes[] = {
    {"the processor's default", 0x1F80u},
    {"denormals-are-zero alone", 0x1FC0u},
    {"flush-to-zero and denormals-are-zero", 0x9FC0u},
    {"flush-to-zero, rounding toward zero", 0xFF80u},
    {"rounding upward", 0x5F80u},
};

// Puts the calling thread in a mode for the lifetime of the object, then
// back in the one it had.
class ScopedHostMode {
public:
    explicit ScopedHostMode(unsigned mxcsr) : fSaved(_mm_getcsr()) { _mm_setcsr(mxcsr); }
    ~ScopedHostMode() { _mm_setcsr(fSaved); }
    ScopedHostMode(const ScopedHostMode&) = delete;
    ScopedHostMode& operator=(const ScopedHostMode&) = delete;

private:
    unsigned fSaved;
};

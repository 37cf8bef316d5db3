// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The vectorised render with 256-bit registers. Every function this file
// defines, those of the shared headers included below the switch among them,
// is compiled for AVX by a per-function target attribute; nothing else is,
// so that no inline function that code for other processors may share is
// compiled here with AVX. The target is AVX alone: no fused multiply-add is
// available to contract into, on top of -ffp-contract=off.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ReverbKernel.h"
#include "VectorOps.h"

// g++ and clang spell the switch differently; both give each function
// defined up to the matching pop the attribute target("avx").
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

#include "ReverbBlock.h"

namespace reverb {

void renderAvx(mydsp& reverb, int count, const float* input, float* output)
{
    renderVectorised<VectorBlock<AvxOps>>(reverb, count, input, output);
}

}  // namespace reverb

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

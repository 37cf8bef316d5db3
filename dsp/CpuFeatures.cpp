// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "ReverbKernel.h"

// On its own in this file so that a test library can link another answer in
// its place and run the SSE2 render on a processor with AVX; the product
// reads no setting that could choose for it.
namespace reverb {

// libgcc fills in the processor model before any constructor of ours runs,
// and reports AVX only when the operating system saves the YMM registers.
bool cpuHasAvx() { return __builtin_cpu_supports("avx"); }

}  // namespace reverb

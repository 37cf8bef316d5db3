// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "ReverbKernel.h"

// Linked into TestPlugin-reverb-sse2 in place of dsp/CpuFeatures.cpp: the
// product's reverb, which then renders with SSE2 on every processor.
namespace reverb {

bool cpuHasAvx() { return false; }

}  // namespace reverb

// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The entry point of every fuzz target: one input through the target's
// harness, then the check that the input returned every large block it took
// from the pool (FuzzAllocator.cpp), so that no block outlives its input.

#include "FuzzAllocator.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const long poolBlocksBefore = outstandingPoolBlocks();
    const int result = fuzzOneInput(data, size);
    require(outstandingPoolBlocks() == poolBlocksBefore, "every large block is released by the end of the input");
    return result;
}

// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The harness's allocator (FuzzAllocator.cpp): large blocks from a pool.

// Pool blocks handed out and not yet returned, the fuzzer's own included;
// an input must return every block it took.
long outstandingPoolBlocks();
